// A data race of our own, reached through a system library that tests/tsan.supp names: our
// callback, run by GLib's list walk, writes our counter on two threads without any order between
// them. The thread sanitizer must report it with the suppressions on (the suppression file's
// self-test, tests/scripts/tsan_suppressions_test.sh): a pattern that matched any frame of either
// stack would hide it.
#include <glib.h>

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
    return visits > 0 ? 0 : 1;
}
