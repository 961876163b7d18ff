// The crash server's answer to a registration, as the client reads it from its socket: any bytes,
// with up to five descriptors of any kind attached. The client registers only for a whole
// response with tag 2, its socket's peer as the server process and exactly three descriptors;
// whatever it does not keep it closes. A registered client's dump request then ends within its
// limit whatever the descriptors are, and reports no dump, as this server never answers.
//   byte 0: how many descriptors go with the answer (its value modulo 6)
//   byte 1: odd: the answer's process id (its bytes 4 to 7) is replaced by this process's id, the
//           socket's peer here
//   bytes 2 to 6: what each descriptor is (modulo 8): a non-blocking event, a blocking event,
//           /dev/zero, /dev/null, the read end of an empty blocking pipe, of a pipe with 12 bytes
//           waiting, of a pipe at its end, or the write end of a full blocking pipe
//   the rest: the answer's bytes (a datagram of any length)
#include "tests/fuzz/FuzzSupport.h"

#include "services/crash/CrashServerClient.h"

#include <dirent.h>
#include <fcntl.h>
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

/** A descriptor of the kind; the other ends it needs stay open in `kept`. */
int makeDescriptor(uint8_t kind, std::vector<int>& kept)
{
    int ends[2] = {-1, -1};
    switch (kind % 8)
    {
    case 0:
        return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    case 1:
        return ::eventfd(0, EFD_CLOEXEC);
    case 2:
        return ::open("/dev/zero", O_RDWR | O_CLOEXEC);
    case 3:
        return ::open("/dev/null", O_RDWR | O_CLOEXEC);
    case 4:
    case 5:
    case 6:
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return -1;
        if (kind % 8 == 5)
            (void)!::write(ends[1], "twelve bytes", 12);
        if (kind % 8 == 6)
            ::close(ends[1]);
        else
            kept.push_back(ends[1]);
        return ends[0];
    default:
    {
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return -1;
        static const char block[4096] = {};
        while (::write(ends[1], block, sizeof block) > 0)
        {
        }
        ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) & ~O_NONBLOCK);
        kept.push_back(ends[0]);
        return ends[1];
    }
    }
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
    constexpr size_t headerSize = 7;
    if (size < headerSize || size > 4096)
        return 0;
    const int before = openDescriptorCount();
    std::vector<uint8_t> answerBytes(data + headerSize, data + size);
    if ((data[1] & 1) != 0 && answerBytes.size() >= 8)
    {
        const auto self = (uint32_t)::getpid();
        for (int i = 0; i < 4; ++i)
            answerBytes[4 + i] = uint8_t(self >> (8 * i));
    }

    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return 0;
    const int server = ends[0], client = ends[1];
    const timeval timeout{0, 200000};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));

    std::vector<int> sent, kept;
    bool made = true;
    for (int i = 0; i < data[0] % 6; ++i)
    {
        sent.push_back(makeDescriptor(data[2 + i], kept));
        made = made && sent.back() >= 0;
    }
    if (!made)
    {
        for (int fd : sent)
            if (fd >= 0)
                ::close(fd);
        for (int fd : kept)
            ::close(fd);
        ::close(client);
        ::close(server);
        return 0;
    }
    const bool answered = sendAnswer(server, answerBytes.data(), answerBytes.size(), sent);
    for (int fd : sent)
        ::close(fd);

    crash::CrashServerMessage answer;
    if (answerBytes.size() == crash::crashServerMessageSize)
    {
        uint8_t bytes[crash::crashServerMessageSize];
        std::memcpy(bytes, answerBytes.data(), sizeof bytes);
        answer = crash::decodeCrashServerMessage(bytes);
    }
    const bool mayRegister = answered && answerBytes.size() == crash::crashServerMessageSize && sent.size() == 3 &&
                             answer.tag == crash::registrationResponse && answer.processId == (uint32_t)::getpid();
    {
        crash::CrashClientInfoEntry info[1] = {};
        crash::CrashServerClient registration("\\\\.\\pipe\\FuzzServer", 0, info, 1);
        const bool registered = registration.announce(client);
        FUZZ_CHECK(registered == mayRegister);
        if (registered)
        {
            FUZZ_CHECK(registration.getServerProcessId() == ::getpid());
            // A hang here is a finding (the engine's time-out); no descriptor here reports a dump.
            registration.setDumpWaitLimit(5);
            FUZZ_CHECK(!registration.askForDump(nullptr, nullptr));
        }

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
    for (int fd : kept)
        ::close(fd);
    ::close(client);
    ::close(server);
    FUZZ_CHECK(openDescriptorCount() == before);
    return 0;
}
