// GLib's mutexes and conditions lock through futexes inside GLib, which the thread sanitizer does
// not see: what one thread of the toolkit (its font map, which matches fonts on a thread of its own)
// hands to another under such a lock looked raced. The uninstrumented libraries call these
// functions through their link tables, so the program's own definitions here take their calls:
// each does GLib's work and tells the sanitizer the order the lock gives, as it knows it for
// pthread's locks. Linked into the thread-sanitizer build's programs that run the toolkit.
#include <glib.h>

#include <dlfcn.h>

extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);

namespace
{
template <typename Function> Function glibFunction(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C" void g_mutex_lock(GMutex* mutex)
{
    static const auto lock = glibFunction<void (*)(GMutex*)>("g_mutex_lock");
    lock(mutex);
    __tsan_acquire(mutex);
}

extern "C" gboolean g_mutex_trylock(GMutex* mutex)
{
    static const auto tryLock = glibFunction<gboolean (*)(GMutex*)>("g_mutex_trylock");
    const gboolean locked = tryLock(mutex);
    if (locked)
        __tsan_acquire(mutex);
    return locked;
}

extern "C" void g_mutex_unlock(GMutex* mutex)
{
    static const auto unlock = glibFunction<void (*)(GMutex*)>("g_mutex_unlock");
    __tsan_release(mutex);
    unlock(mutex);
}

extern "C" void g_cond_wait(GCond* condition, GMutex* mutex)
{
    static const auto wait = glibFunction<void (*)(GCond*, GMutex*)>("g_cond_wait");
    __tsan_release(mutex);
    wait(condition, mutex);
    __tsan_acquire(mutex);
}

extern "C" gboolean g_cond_wait_until(GCond* condition, GMutex* mutex, gint64 endTime)
{
    static const auto waitUntil = glibFunction<gboolean (*)(GCond*, GMutex*, gint64)>("g_cond_wait_until");
    __tsan_release(mutex);
    const gboolean signalled = waitUntil(condition, mutex, endTime);
    __tsan_acquire(mutex);
    return signalled;
}

extern "C" void g_rec_mutex_lock(GRecMutex* mutex)
{
    static const auto lock = glibFunction<void (*)(GRecMutex*)>("g_rec_mutex_lock");
    lock(mutex);
    __tsan_acquire(mutex);
}

extern "C" gboolean g_rec_mutex_trylock(GRecMutex* mutex)
{
    static const auto tryLock = glibFunction<gboolean (*)(GRecMutex*)>("g_rec_mutex_trylock");
    const gboolean locked = tryLock(mutex);
    if (locked)
        __tsan_acquire(mutex);
    return locked;
}

extern "C" void g_rec_mutex_unlock(GRecMutex* mutex)
{
    static const auto unlock = glibFunction<void (*)(GRecMutex*)>("g_rec_mutex_unlock");
    __tsan_release(mutex);
    unlock(mutex);
}
