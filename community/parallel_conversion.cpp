/*
 * The reading thread hands chunks to add and collects the columns from finish, while worker
 * threads loop in work, claiming tasks through next_task and running them outside the mutex. All
 * shared state sits under one mutex with three condition variables: work_ready_ for workers,
 * space_free_ for back-pressure on add, and all_done_ for finish. Chunk numbers count every chunk
 * received, and first_held_ maps them onto the deque.
 */
#include "community/parallel_conversion.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace velmora {

ParallelConversion::ParallelConversion(std::vector<ColumnCollector>& collectors,
                                       const std::vector<std::string>& names, unsigned workers)
    : collectors_(collectors), names_(names), next_chunk_(collectors.size(), 0),
      busy_(collectors.size(), false), columns_(collectors.size()), failures_(collectors.size()) {
    try {
        // At most one thread per column is started, since busy_ lets only one thread work a column
        // at a time; a std::system_error from thread creation keeps the threads already running.
        for (unsigned i = 0; i < workers && i < collectors.size(); ++i)
            workers_.emplace_back([this] {
                try {
                    work(true);
                } catch (...) {
                    // Claiming a task can fail to allocate: the conversion fails, the
                    // thread ends quietly.
                    fail(std::nullopt, std::current_exception());
                }
            });
    } catch (const std::system_error&) {
        // Fewer threads than asked for; with none the reading thread converts.
    }
}

ParallelConversion::~ParallelConversion() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    // With stopping_ set, next_task claims nothing more, so each worker finishes the task it is
    // running and returns; chunks still held are destroyed only after every join.
    for (std::thread& worker : workers_)
        worker.join();
    for (duckdb_data_chunk chunk : chunks_)
        duckdb_destroy_data_chunk(&chunk);
}

void ParallelConversion::add(duckdb_data_chunk chunk) {
    std::unique_lock<std::mutex> lock(mutex_);
    chunks_.push_back(chunk);
    ++received_;
    release_converted_chunks(); // at once when there is no column
    if (workers_.empty()) {
        // work locks mutex_ itself, so the lock is dropped around the inline call.
        lock.unlock();
        work(false);
        lock.lock();
    } else {
        work_ready_.notify_all();
        space_free_.wait(lock, [&] { return chunks_.size() < kChunksHeld || failed_; });
    }
    if (failed_) rethrow_first_failure();
}

std::vector<ColumnPtr> ParallelConversion::finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    fetching_done_ = true;
    if (workers_.empty()) {
        lock.unlock();
        work(false);
        lock.lock();
    }
    work_ready_.notify_all();
    all_done_.wait(lock, [&] { return finished_ == columns_.size() || failed_; });
    if (failed_) rethrow_first_failure();
    return columns_;
}

void ParallelConversion::work(bool worker) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        std::optional<Task> task = next_task();
        if (!task && worker) {
            work_ready_.wait(lock, [&] {
                task = next_task();
                return task || stopping_ || failed_ || finished_ == columns_.size();
            });
        }
        if (!task) return;
        lock.unlock();
        run(*task);
        lock.lock();
        busy_[task->column] = false;
        // next_chunk_ advances only after run returns, so the minimum taken in
        // release_converted_chunks never passes a chunk that a running task still reads.
        next_chunk_[task->column] = task->first_chunk + task->chunks.size();
        if (task->finish) ++finished_;
        release_converted_chunks();
        space_free_.notify_one();
        work_ready_.notify_all();
        if (finished_ == columns_.size() || failed_) all_done_.notify_all();
    }
}

std::optional<ParallelConversion::Task> ParallelConversion::next_task() {
    if (stopping_ || failed_) return std::nullopt;
    std::optional<std::size_t> pick;
    // The column with the lowest next_chunk_ wins, ties going to the lower index; once fetching is
    // done, a column with no chunks waiting is still picked so that it gets built.
    for (std::size_t c = 0; c < collectors_.size(); ++c) {
        if (busy_[c] || columns_[c]) continue;
        const bool waiting = next_chunk_[c] < received_;
        if (!waiting && !fetching_done_) continue;
        if (!pick || next_chunk_[c] < next_chunk_[*pick]) pick = c;
    }
    if (!pick) return std::nullopt;
    const std::size_t c = *pick;
    Task task{c, next_chunk_[c], {}, fetching_done_};
    // Chunk number k sits at k - first_held_ in the deque: with first_held_ 6, next_chunk_ 7 and
    // received_ 10, the task takes positions 1 to 3.
    for (std::size_t k = next_chunk_[c]; k < received_; ++k)
        task.chunks.push_back(chunks_[k - first_held_]);
    busy_[c] = true;
    return task;
}

void ParallelConversion::run(const Task& task) {
    ColumnCollector& collector = collectors_[task.column];
    try {
        for (duckdb_data_chunk chunk : task.chunks)
            collector.append(duckdb_data_chunk_get_vector(chunk, task.column), 0,
                             duckdb_data_chunk_get_size(chunk));
        if (task.finish) columns_[task.column] = collector.finish();
    } catch (const ColumnTooLarge& e) {
        fail(task.column, std::make_exception_ptr(ColumnRefused("column \"" + names_[task.column] +
                                                                "\" is too large: " + e.what())));
    } catch (...) {
        fail(task.column, std::current_exception());
    }
}

void ParallelConversion::fail(std::optional<std::size_t> column, std::exception_ptr failure) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        (column ? failures_[*column] : work_failure_) = std::move(failure);
        failed_ = true;
    }
    work_ready_.notify_all();
    space_free_.notify_all();
    all_done_.notify_all();
}

void ParallelConversion::release_converted_chunks() {
    const std::size_t done =
        next_chunk_.empty() ? received_ : *std::min_element(next_chunk_.begin(), next_chunk_.end());
    while (first_held_ < done) {
        duckdb_destroy_data_chunk(&chunks_.front());
        chunks_.pop_front();
        ++first_held_;
    }
}

void ParallelConversion::rethrow_first_failure() {
    // Failures are searched in column order, so the lowest failed column is rethrown, whichever
    // thread failed first.
    for (const std::exception_ptr& failure : failures_)
        if (failure) std::rethrow_exception(failure);
    if (work_failure_) std::rethrow_exception(work_failure_);
    throw std::logic_error("conversion failed without a failure");
}

} // namespace velmora
