#pragma once
// Opening a file the user named, for reading. The name may stand for a FIFO, a socket, a device or
// a folder: opening a FIFO waits until something writes to it, and a device may never end, so every
// such file is opened here, without waiting, and only a regular file is kept open.
#include <juce_core/juce_core.h>

#include <cstdio>
#include <functional>

namespace platform
{
/** Why the entry at path (links followed) is no regular file, as a phrase: "it is a named pipe
    (FIFO), not a file". Empty for a regular file and for a path that names nothing. */
juce::String notRegularFileProblem(const char* path);
juce::String notRegularFileProblem(const juce::File& file);

/** A descriptor open for reading on the regular file at path (close-on-exec, reads that wait for
    the disk as usual), or -1 with the reason in problem ("the file does not exist", "it is a socket,
    not a file", "the file cannot be read (Permission denied)"). Nothing that is not a regular file
    is opened, and what is opened is checked again on the descriptor: a name swapped for a FIFO
    between the two is refused too. Waits for no other process but one holding a lease on the
    file, until it lets go (as long as the kernel lets a lease's holder take: 45 s by default), and
    not for that either on a thread whose opens do not wait (LeaseWaiting) or on a framework thread
    asked to end (whoever stops it may be the window). */
int openRegularFileForReading(const char* path, juce::String& problem);
int openRegularFileForReading(const juce::File& file, juce::String& problem);

/** For its life, whether the opens of this header on the calling thread wait for a lease another
    process holds (`waits`, as every thread does unless told otherwise). An open that does not wait
    fails at once, having asked the holder to let go, and takeLeaseRefusal says so: a window's
    thread must go on painting and answering while the holder takes its time. */
class LeaseWaiting
{
public:
    explicit LeaseWaiting(bool waits);
    ~LeaseWaiting();
    LeaseWaiting(const LeaseWaiting&) = delete;
    LeaseWaiting& operator=(const LeaseWaiting&) = delete;

private:
    bool mBefore;
};

/** Whether an open on this thread failed, since the last call, because another process holds a
    lease on the file and opens did not wait for it; clears the note. */
bool takeLeaseRefusal();

/** Runs `read` with this thread's opens waiting for leases or not (`waits`), as LeaseWaiting does;
    whether an open in it was refused because another process holds a lease on its file. The note
    takeLeaseRefusal reads is kept across it, with this refusal added: a call inside another read
    leaves that read's answer whole. */
bool leaseRefusedDuring(bool waits, const std::function<void()>& read);

/** Whether another process holds a lease on the regular file at `file` that an open for reading
    (or for update) would wait for. Never waits; as an open does, it asks the holder to let go. */
bool isLeaseHeldElsewhere(const juce::File& file, bool forUpdate = false);

/** ::open(path, flags | O_NONBLOCK) of a file of the program's own that waits for no other process
    but one holding a lease on it, as openRegularFileForReading does (and not for that either where
    opens do not wait: LeaseWaiting), errno set as ::open sets it: EWOULDBLOCK for a lease that was
    not waited for. What is opened is not checked to be a regular file; a file it makes (O_CREAT) gets
    `permissions` less the umask. */
int openWaitingOnlyForLease(const char* path, int flags, unsigned permissions = 0666);

/** As openRegularFileForReading, opened with accessMode (O_RDONLY or O_RDWR). */
int openRegularFile(const char* path, int accessMode, juce::String& problem);

/** A C stream in byte mode over openRegularFile: read-only, or for update when forUpdate; null
    when the file cannot be opened or is no regular file. The caller closes it. */
std::FILE* openRegularFileStream(const char* path, bool forUpdate = false);

/** The framework's FileInputStream over openRegularFileForReading: a FIFO, socket, device or
    folder does not open (openedOk false, problem says why). */
class RegularFileInputStream : public juce::InputStream
{
public:
    explicit RegularFileInputStream(const juce::File& file);
    ~RegularFileInputStream() override;

    bool openedOk() const noexcept { return mDescriptor >= 0; }
    /** Why it did not open; empty when it did. */
    const juce::String& problem() const noexcept { return mProblem; }

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read(void* destination, int maxBytes) override;
    juce::int64 getPosition() override;
    bool setPosition(juce::int64 position) override;

private:
    int mDescriptor = -1;
    juce::int64 mPosition = 0;
    juce::String mProblem;

    JUCE_DECLARE_NON_COPYABLE(RegularFileInputStream)
};
} // namespace platform
