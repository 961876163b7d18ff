// The bands' engine: nothing of the framework, so the build-time tools run on it too.
#include "foundation/SxParallel.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// One parallel call: its bands, how many are still unfinished and the first exception a band threw.
struct Job
{
    const std::function<void(int, int)>* body = nullptr;
    std::mutex lock;
    std::condition_variable finished;
    int remaining = 0;
    std::exception_ptr failure;
};

struct Task
{
    Job* job;
    int begin;
    int end;
};

thread_local bool insideBand = false;

void runTask(const Task& task)
{
    const bool wasInside = insideBand;
    insideBand = true;
    std::exception_ptr failure;
    try
    {
        (*task.job->body)(task.begin, task.end);
    }
    catch (...)
    {
        // Kept for the caller: the job lives on its stack, so every band must end before it returns.
        failure = std::current_exception();
    }
    insideBand = wasInside;
    std::lock_guard<std::mutex> guard(task.job->lock);
    if (failure != nullptr && task.job->failure == nullptr)
        task.job->failure = failure;
    if (--task.job->remaining == 0)
        task.job->finished.notify_all();
}

// Worker threads live as long as the process; starting threads per call would cost more than
// most image operations.
class WorkerPool
{
public:
    explicit WorkerPool(int processors)
    {
        const int extra = std::max(0, processors - 1);
        for (int i = 0; i < extra; ++i)
        {
            try
            {
                workers.emplace_back([this] { work(); });
            }
            catch (const std::exception&)
            {
                break; // fewer workers: callers run more bands themselves
            }
        }
    }

    ~WorkerPool()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            stopping = true;
        }
        wake.notify_all();
        for (auto& worker : workers)
            worker.join();
    }

    int workerCount() const noexcept { return int(workers.size()); }

    void post(const std::vector<Task>& tasks)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            queue.insert(queue.end(), tasks.begin(), tasks.end());
        }
        wake.notify_all();
    }

    // Takes one queued task of any job, if there is one.
    bool tryTake(Task& task)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (queue.empty())
            return false;
        task = queue.front();
        queue.pop_front();
        return true;
    }

private:
    void work()
    {
        for (;;)
        {
            Task task;
            {
                std::unique_lock<std::mutex> guard(lock);
                wake.wait(guard, [this] { return stopping || !queue.empty(); });
                if (stopping && queue.empty())
                    return;
                task = queue.front();
                queue.pop_front();
            }
            runTask(task);
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    std::deque<Task> queue;
    bool stopping = false;
    std::vector<std::thread> workers;
};

// Started by the first call, with that call's processor count.
WorkerPool& pool(int processors)
{
    static WorkerPool instance(processors);
    return instance;
}
} // namespace

void sxParallelBandsOn(int processors, int count, int minPerBand, const std::function<void(int, int)>& body,
                       int alignment)
{
    if (count <= 0)
        return;
    const int maxBands = insideBand ? 1 : std::max(1, processors);
    const int bands = std::min(maxBands, std::max(1, count / std::max(1, minPerBand)));
    WorkerPool& workers = pool(processors);
    if (bands <= 1 || workers.workerCount() == 0)
    {
        body(0, count);
        return;
    }
    alignment = std::max(1, alignment);
    int perBand = (count + bands - 1) / bands;
    perBand = (perBand + alignment - 1) / alignment * alignment;

    Job job;
    job.body = &body;
    std::vector<Task> tasks;
    for (int begin = perBand; begin < count; begin += perBand)
        tasks.push_back({&job, begin, std::min(count, begin + perBand)});
    job.remaining = int(tasks.size()) + 1;
    workers.post(tasks);

    runTask({&job, 0, std::min(count, perBand)});

    // Help with queued bands (ours or another caller's) rather than sleep while workers are busy.
    Task task;
    for (;;)
    {
        {
            std::lock_guard<std::mutex> guard(job.lock);
            if (job.remaining == 0)
                break;
        }
        if (!workers.tryTake(task))
            break;
        runTask(task);
    }
    std::unique_lock<std::mutex> guard(job.lock);
    job.finished.wait(guard, [&job] { return job.remaining == 0; });
    if (job.failure != nullptr)
        std::rethrow_exception(job.failure);
}
