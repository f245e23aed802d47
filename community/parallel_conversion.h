#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <duckdb.h>

#include "community/column_collector.h"

namespace velmora {

// A column that cannot be held; reading it again would not help.
struct ColumnRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Converts the chunks of a streamed read column by column on worker threads while the reading
// thread fetches the next ones (DuckDB decodes ahead on threads of its own). One worker at a
// time appends a column's chunks, in order; a worker that is done with a column takes whichever
// column has chunks waiting, so the work spreads whatever the columns cost. A chunk is destroyed
// once every column has it, and at most kChunksHeld are held. Workers never throw: a column's
// failure is kept and rethrown on the reading thread.
class ParallelConversion {
  public:
    ParallelConversion(std::vector<ColumnCollector>& collectors,
                       const std::vector<std::string>& names, unsigned workers);

    ~ParallelConversion();

    ParallelConversion(const ParallelConversion&) = delete;
    ParallelConversion& operator=(const ParallelConversion&) = delete;

    // Takes a fetched chunk over; waits while too many are held.
    void add(duckdb_data_chunk chunk);

    // Waits until every column is converted and gives the columns; throws the failure of the
    // first column that failed.
    std::vector<ColumnPtr> finish();

  private:
    static constexpr std::size_t kChunksHeld = 16;

    struct Task {
        std::size_t column;
        std::size_t first_chunk; // the chunk number of chunks.front()
        std::vector<duckdb_data_chunk> chunks;
        bool finish; // all chunks appended: build the column
    };

    // Runs tasks until there are none left: a worker waits for more until every column is
    // built (or the conversion stops); the reading thread, when there are no workers, returns as
    // soon as nothing waits.
    void work(bool worker);

    // Under the lock: the column furthest behind that has chunks waiting (or is complete and
    // not yet built), claimed for this worker.
    std::optional<Task> next_task();

    void run(const Task& task);

    // Keeps a failure (of a column, or of the work itself) and wakes every waiting thread.
    void fail(std::optional<std::size_t> column, std::exception_ptr failure);

    // Under the lock: destroys the chunks every column has appended.
    void release_converted_chunks();

    [[noreturn]] void rethrow_first_failure();

    std::vector<ColumnCollector>& collectors_;
    const std::vector<std::string>& names_;
    std::mutex mutex_;
    std::condition_variable work_ready_, space_free_, all_done_;
    std::deque<duckdb_data_chunk> chunks_;
    std::size_t first_held_ = 0; // the chunk number of chunks_.front()
    std::size_t received_ = 0;
    std::vector<std::size_t> next_chunk_; // per column: the first chunk not yet appended
    std::vector<bool> busy_;
    std::vector<ColumnPtr> columns_;
    std::size_t finished_ = 0;
    std::vector<std::exception_ptr> failures_; // by column: the first column's is told
    std::exception_ptr work_failure_;
    bool fetching_done_ = false, failed_ = false, stopping_ = false;
    std::vector<std::thread> workers_; // last: started after everything they use
};

} // namespace velmora
