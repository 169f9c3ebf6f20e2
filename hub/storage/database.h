#pragma once
// The hub's one SQLite database: a pool of connections (WAL, so readers never wait for the
// writer), prepared statements cached per connection, one process-wide writer lock so
// concurrent writers queue in the process instead of spinning on SQLITE_BUSY, and checkpoints
// on a background thread.
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace brightfield::hub {

class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::string_view text);
    Statement& bindBlob(int index, std::string_view bytes);
    Statement& bind(int index, int64_t value);
    Statement& bindNull(int index);
    // Steps once: true while a row is available. Throws on error; `constraint` (when given)
    // is set instead of throwing when a constraint failed.
    bool step(bool* constraint = nullptr);
    void reset();

    std::string text(int column) const;
    // Valid until the next step or reset.
    std::string_view view(int column) const;
    int64_t integer(int column) const;
    bool isNull(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

class Connection {
public:
    explicit Connection(const std::string& path);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void exec(std::string_view sql);
    // A cached prepared statement, reset and with its bindings cleared.
    Statement& prepare(const char* sql);
    int64_t changes() const;

private:
    sqlite3* db_ = nullptr;
    std::unordered_map<const char*, std::unique_ptr<Statement>> cache_;
};

class Database {
public:
    explicit Database(const std::string& path);
    ~Database();

    class Lease {
    public:
        Lease(Database& db, std::unique_ptr<Connection> c) : db_(&db), c_(std::move(c)) {}
        Lease(Lease&&) = default;
        ~Lease();
        Connection* operator->() const { return c_.get(); }
        Connection& operator*() const { return *c_; }

    private:
        Database* db_;
        std::unique_ptr<Connection> c_;
    };

    Lease acquire();

    // Runs `work` inside one write transaction of its own (BEGIN IMMEDIATE ... COMMIT) on the
    // writer connection and returns once that transaction is committed; an exception rolls it
    // back and propagates. Writes queue in the process: see WriteJob.
    template <typename F>
    auto write(F&& work) {
        using Result = decltype(work(std::declval<Connection&>()));
        if constexpr (std::is_void_v<Result>) {
            WriteJob job([](void* w, Connection& c) { (*static_cast<std::remove_reference_t<F>*>(w))(c); },
                         &work);
            runWrite(job);
        } else {
            struct Call {
                std::remove_reference_t<F>* work;
                std::optional<Result> result;
            } call{&work, std::nullopt};
            WriteJob job(
                [](void* w, Connection& c) {
                    auto* call = static_cast<Call*>(w);
                    call->result.emplace((*call->work)(c));
                },
                &call);
            runWrite(job);
            return std::move(*call.result);
        }
    }

private:
    friend class Lease;
    void release(std::unique_ptr<Connection> c);

    // One write waiting for the writer, on its caller's stack (queueing allocates nothing).
    // The first caller to find no writer at work becomes the writer: it runs the queued jobs
    // one after another, each in its own transaction, and wakes each job's caller alone once
    // its transaction is committed (or has failed). So the transactions follow each other
    // without waiting for a woken thread to be scheduled, and no caller is woken for another's
    // write. After kWritesPerTurn jobs the writer hands its role to the next waiting caller, so
    // that its own request is not held up by a long queue.
    struct WriteJob {
        WriteJob(void (*run)(void*, Connection&), void* arg) : run(run), arg(arg) {}
        void (*run)(void*, Connection&);
        void* arg;
        WriteJob* next = nullptr;
        std::exception_ptr error;
        bool done = false;    // under queueMutex_
        bool writer = false;  // under queueMutex_: the job's caller is to take over as the writer
        std::condition_variable wake;
    };
    static constexpr int kWritesPerTurn = 64;
    void runWrite(WriteJob& job);
    // Runs one job in its own transaction on the writer connection (under writeMutex_).
    void execute(WriteJob& job);
    // Runs queued jobs as the writer, starting with the queue's head, until the queue is empty
    // or the turn is over.
    void serveQueue();

    // Copies the write-ahead log into the database every 200 ms, off the request path, instead
    // of after every 1000 pages on whichever request's commit crosses the mark.
    void checkpointLoop();

    std::string path_;
    std::mutex poolMutex_;
    std::vector<std::unique_ptr<Connection>> pool_;
    std::mutex writeMutex_;  // held while the writer connection is in use
    std::unique_ptr<Connection> writer_;
    std::mutex queueMutex_;
    WriteJob* head_ = nullptr;  // the queued jobs, oldest first
    WriteJob* tail_ = nullptr;
    bool writing_ = false;  // a caller is serving the queue
    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    bool stopping_ = false;
    std::thread checkpointer_;
};

// Runs one DELETE whose two parameters are a bound (such as a time) and a row limit, in its own
// write transaction; returns how many rows it removed. For purges that go a batch at a time.
size_t removeBatch(Database& db, const char* sql, int64_t bound, int limit);

}  // namespace brightfield::hub
