// The crash server's answer to a registration, as the client reads it from its socket: any bytes,
// with up to five descriptors attached. The client registers only for a whole response with tag 2,
// a server process and exactly three descriptors; whatever it does not keep it closes.
//   byte 0: how many descriptors go with the answer (its value modulo 6)
//   the rest: the answer's bytes (a datagram of any length)
#include "tests/fuzz/FuzzSupport.h"

#include "services/crash/CrashServerClient.h"

#include <dirent.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace
{
int openDescriptorCount()
{
    int count = 0;
    if (DIR* folder = ::opendir("/proc/self/fd"))
    {
        while (::readdir(folder) != nullptr)
            ++count;
        ::closedir(folder);
    }
    return count;
}

bool sendAnswer(int socket, const uint8_t* bytes, size_t size, const std::vector<int>& descriptors)
{
    iovec part{const_cast<uint8_t*>(bytes), size};
    alignas(cmsghdr) char control[CMSG_SPACE(5 * sizeof(int))] = {};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    if (!descriptors.empty())
    {
        header.msg_control = control;
        header.msg_controllen = CMSG_SPACE(descriptors.size() * sizeof(int));
        cmsghdr* rights = CMSG_FIRSTHDR(&header);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(descriptors.size() * sizeof(int));
        std::memcpy(CMSG_DATA(rights), descriptors.data(), descriptors.size() * sizeof(int));
    }
    return ::sendmsg(socket, &header, MSG_NOSIGNAL) == (ssize_t)size;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    const int before = openDescriptorCount();
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return 0;
    const int server = ends[0], client = ends[1];
    const timeval timeout{0, 200000};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));

    std::vector<int> sent;
    for (int i = 0; i < data[0] % 6; ++i)
        sent.push_back(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    const bool answered = sendAnswer(server, data + 1, size - 1, sent);
    for (int fd : sent)
        ::close(fd);

    crash::CrashServerMessage answer;
    if (size - 1 == crash::crashServerMessageSize)
    {
        uint8_t bytes[crash::crashServerMessageSize];
        std::memcpy(bytes, data + 1, sizeof bytes);
        answer = crash::decodeCrashServerMessage(bytes);
    }
    const bool mayRegister = answered && size - 1 == crash::crashServerMessageSize && sent.size() == 3 &&
                             answer.tag == crash::registrationResponse && answer.processId != 0;
    {
        crash::CrashClientInfoEntry info[1] = {};
        crash::CrashServerClient registration("\\\\.\\pipe\\FuzzServer", 0, info, 1);
        const bool registered = registration.announce(client);
        FUZZ_CHECK(registered == mayRegister);
        if (registered)
            FUZZ_CHECK(registration.getServerProcessId() == (pid_t)answer.processId);

        // The request went out whole, and the acknowledgement only after a registration.
        crash::CrashServerMessage request;
        FUZZ_CHECK(crash::receiveCrashServerMessage(server, request));
        FUZZ_CHECK(request.tag == crash::registrationRequest && request.processId == (uint32_t)::getpid());
        crash::CrashServerMessage acknowledgement;
        ::shutdown(client, SHUT_WR);
        const bool acknowledged = crash::receiveCrashServerMessage(server, acknowledgement);
        FUZZ_CHECK(acknowledged == registered);
        if (acknowledged)
            FUZZ_CHECK(acknowledgement.tag == crash::registrationAcknowledgement);
    }
    ::close(client);
    ::close(server);
    FUZZ_CHECK(openDescriptorCount() == before);
    return 0;
}
