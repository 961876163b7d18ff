#pragma once
// The one way into the CImg library. Its configuration (cimg_display=0 and the file-format
// switches) is set for every user by the imaging library's build, so every file that includes it
// sees the same CImg. CImg reports errors by throwing: code that calls it catches at the boundary
// of imaging/ (see SxCImgBridge.h).
#ifndef cimg_display
#error "CImg must be configured by the imaging library's build (cimg_display=0)"
#endif
#include <CImg.h>
