#include "widgets/SxAppHost.h"

namespace
{
SxAppHost* publishedHost = nullptr;
}

SxAppHost* SxAppHost::getInstance()
{
    return publishedHost;
}

void SxAppHost::setInstance(SxAppHost* host)
{
    publishedHost = host;
}
