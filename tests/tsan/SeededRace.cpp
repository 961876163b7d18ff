// Data races of our own, reached through the system libraries that tests/tsan.supp names or whose
// memory it covered. The thread sanitizer must report each with the suppressions on (the
// suppression file's self-test, tests/scripts/tsan_suppressions_test.sh): a pattern that matched
// any frame of either stack, or of the stack that made the memory, would hide one.
//   countVisit: our callback, run by GLib's list walk, writes our counter on two threads.
//   writeGivenBackObject: our thread writes an object after another thread gave it back to GLib's
//     slice allocator, which handed the memory to that thread's next copy (g_slice_dup, as GLib's
//     boxed types copy).
//   writeGivenBackName: our thread writes memory after another thread freed it, and fontconfig's
//     copy of a name (strdup in FcValueSave) took it.
// The threads take turns through relaxed atomics, which order them without telling the sanitizer.
#include <fontconfig/fontconfig.h>
#include <glib.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace
{
int visits = 0;

void countVisit(gpointer, gpointer)
{
    ++visits; // the race: no lock, no atomic
}

void walk(GSList* list)
{
    g_slist_foreach(list, countVisit, nullptr);
}

void waitFor(const std::atomic<int>& turn, int value)
{
    while (turn.load(std::memory_order_relaxed) != value)
        std::this_thread::yield();
}

struct Object
{
    long fields[8];
};

void writeGivenBackObject(Object* object)
{
    object->fields[0] = 2; // the race: the object is no longer ours
}

void writeGivenBackName(char* name)
{
    name[0] = 'S'; // the race: the memory is no longer ours
}

/** True when the allocator handed the given-back memory to the next allocation, as the race needs. */
bool raceOnGivenBackObject()
{
    auto* object = g_slice_new0(Object);
    object->fields[0] = 1;
    const Object original{};
    std::atomic<int> turn{0};
    Object* next = nullptr;
    std::thread other(
        [&]
        {
            g_slice_free(Object, object);
            next = g_slice_dup(Object, &original);
            turn.store(1, std::memory_order_relaxed);
            waitFor(turn, 2);
        });
    waitFor(turn, 1);
    writeGivenBackObject(object);
    turn.store(2, std::memory_order_relaxed);
    other.join();
    const bool handedOver = next == object;
    g_slice_free(Object, next);
    return handedOver;
}

/** True when fontconfig's copy of a name took the given-back memory, as the race needs. */
bool raceOnFontconfigCopy()
{
    static const char name[] = "Seeded family";
    auto* object = static_cast<char*>(g_malloc0(sizeof name));
    std::atomic<int> turn{0};
    FcPattern* pattern = FcPatternCreate();
    FcChar8* copy = nullptr;
    std::thread other(
        [&]
        {
            g_free(object);
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name));
            FcPatternGetString(pattern, FC_FAMILY, 0, &copy);
            turn.store(1, std::memory_order_relaxed);
            waitFor(turn, 2);
        });
    waitFor(turn, 1);
    writeGivenBackName(object);
    turn.store(2, std::memory_order_relaxed);
    other.join();
    const bool handedOver = copy == reinterpret_cast<FcChar8*>(object);
    FcPatternDestroy(pattern);
    return handedOver;
}
} // namespace

int main()
{
    GSList* list = nullptr;
    for (int i = 0; i < 4; ++i)
        list = g_slist_prepend(list, GINT_TO_POINTER(i + 1));
    std::thread other(walk, list);
    walk(list);
    other.join();
    g_slist_free(list);

    if (!raceOnGivenBackObject())
    {
        std::fprintf(stderr, "the slice allocator did not hand the given-back object to the next allocation\n");
        return 1;
    }
    if (!raceOnFontconfigCopy())
    {
        std::fprintf(stderr, "fontconfig's copy did not take the given-back memory\n");
        return 1;
    }
    return visits > 0 ? 0 : 1;
}
