// Registration with a crash server succeeds only on a complete, well-formed answer.
#include "services/crash/CrashServerClient.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
struct AnswerCase
{
    const char* what;
    std::uint32_t tag;
    std::uint32_t processId;
    int descriptors;
    bool registers;
};

void PrintTo(const AnswerCase& answer, std::ostream* out)
{
    *out << answer.what;
}

class CrashServerAnswers : public ::testing::TestWithParam<AnswerCase>
{
};

/** A message with more descriptors than the protocol's three, which the client's own sender refuses
    to send. */
void sendWithDescriptors(int socket, const crash::CrashServerMessage& message, const int* descriptors, int count)
{
    std::uint8_t bytes[crash::crashServerMessageSize];
    crash::encodeCrashServerMessage(message, bytes);
    iovec part{bytes, sizeof bytes};
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))] = {};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = CMSG_SPACE((size_t)count * sizeof(int));
    cmsghdr* rights = CMSG_FIRSTHDR(&header);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN((size_t)count * sizeof(int));
    std::memcpy(CMSG_DATA(rights), descriptors, (size_t)count * sizeof(int));
    ASSERT_EQ(sendmsg(socket, &header, MSG_NOSIGNAL), (ssize_t)sizeof bytes);
}
} // namespace

TEST_P(CrashServerAnswers, RegisterOnlyOnAWellFormedAnswer)
{
    const auto& answer = GetParam();
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    const crash::CrashClientInfoEntry info[1] = {{u"prod", u"Test"}};
    crash::CrashServerClient client("\\\\.\\pipe\\CrashTests\\Pair", 5, info, 1);

    crash::CrashServerMessage request, acknowledgement;
    bool acknowledged = false;
    std::thread server(
        [&]
        {
            if (!crash::receiveCrashServerMessage(ends[1], request))
                return;
            crash::CrashServerMessage response;
            response.tag = answer.tag;
            response.processId = answer.processId;
            int handles[4] = {eventfd(0, EFD_NONBLOCK), eventfd(0, EFD_NONBLOCK), eventfd(0, EFD_NONBLOCK),
                              eventfd(0, EFD_NONBLOCK)};
            if (answer.descriptors <= 3)
                crash::sendCrashServerMessage(ends[1], response, handles, answer.descriptors);
            else
                sendWithDescriptors(ends[1], response, handles, answer.descriptors);
            for (int fd : handles)
                close(fd);
            acknowledged = crash::receiveCrashServerMessage(ends[1], acknowledgement);
            close(ends[1]);
        });
    const bool registered = client.announce(ends[0]);
    close(ends[0]); // a server still waiting for the acknowledgement sees the hang-up
    server.join();

    EXPECT_EQ(registered, answer.registers);
    EXPECT_EQ(client.isRegistered(), answer.registers);
    EXPECT_EQ(request.tag, (std::uint32_t)crash::registrationRequest);
    EXPECT_EQ(request.processId, (std::uint32_t)getpid());
    EXPECT_EQ(request.dumpType, 5u);
    EXPECT_EQ(request.clientInfoCount, 1u);
    EXPECT_EQ(request.clientInfoAddress, (std::uint64_t)(std::uintptr_t)info);
    if (answer.registers)
    {
        EXPECT_TRUE(acknowledged);
        EXPECT_EQ(acknowledgement.tag, (std::uint32_t)crash::registrationAcknowledgement);
        EXPECT_EQ(acknowledgement.processId, 0u);
        EXPECT_EQ(client.getServerProcessId(), (pid_t)answer.processId);
    }
    else
    {
        // Without a registration a dump cannot be asked for.
        EXPECT_FALSE(client.askForDump(nullptr, nullptr));
    }
}

INSTANTIATE_TEST_SUITE_P(Registration, CrashServerAnswers,
                         ::testing::Values(AnswerCase{"complete", crash::registrationResponse, 4242, 3, true},
                                           AnswerCase{"wrong tag", crash::registrationAcknowledgement, 4242, 3, false},
                                           AnswerCase{"no server id", crash::registrationResponse, 0, 3, false},
                                           AnswerCase{"two descriptors", crash::registrationResponse, 4242, 2, false},
                                           AnswerCase{"no descriptors", crash::registrationResponse, 4242, 0, false},
                                           AnswerCase{"four descriptors", crash::registrationResponse, 4242, 4, false}),
                         [](const auto& info)
                         { return juce::String(info.param.what).removeCharacters(" ").toStdString(); });

TEST(CrashServerMessages, EncodeLittleEndianAtTheirOffsets)
{
    crash::CrashServerMessage message;
    message.tag = 1;
    message.processId = 0x01020304;
    message.dumpType = 2;
    message.clientInfoCount = 3;
    message.requestingThreadIdAddress = 0x1122334455667788ull;
    message.clientInfoAddress = 0xAABBull;
    std::uint8_t bytes[crash::crashServerMessageSize];
    crash::encodeCrashServerMessage(message, bytes);
    EXPECT_EQ(bytes[4], 0x04);
    EXPECT_EQ(bytes[7], 0x01);
    EXPECT_EQ(bytes[12], 3);
    EXPECT_EQ(bytes[16], 0x88);
    EXPECT_EQ(bytes[23], 0x11);
    EXPECT_EQ(bytes[40], 0xBB);
    const auto back = crash::decodeCrashServerMessage(bytes);
    EXPECT_EQ(back.requestingThreadIdAddress, message.requestingThreadIdAddress);
    EXPECT_EQ(back.clientInfoAddress, message.clientInfoAddress);
    EXPECT_EQ(back.processId, message.processId);

    EXPECT_EQ(crash::crashServerSocketFile("\\\\.\\pipe\\BreakpadCrashServices\\TestServer").getFileName(),
              "TestServer.socket");
}
