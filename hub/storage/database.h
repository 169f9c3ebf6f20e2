#pragma once
// The hub's one SQLite database: a pool of connections (WAL, so readers never wait for the
// writer), prepared statements cached per connection, one process-wide writer lock so
// concurrent writers queue in the process instead of spinning on SQLITE_BUSY, and checkpoints
// on a background thread.
#include <condition_variable>
#include <cstdint>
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

    // Runs `work` inside one write transaction (BEGIN IMMEDIATE ... COMMIT) under the writer
    // lock; an exception rolls it back and propagates.
    template <typename F>
    auto write(F&& work) {
        std::lock_guard lock(writeMutex_);
        Lease c = acquire();
        c->exec("BEGIN IMMEDIATE");
        try {
            if constexpr (std::is_void_v<decltype(work(*c))>) {
                work(*c);
                c->exec("COMMIT");
            } else {
                auto result = work(*c);
                c->exec("COMMIT");
                return result;
            }
        } catch (...) {
            try {
                c->exec("ROLLBACK");
            } catch (...) {}
            throw;
        }
    }

private:
    friend class Lease;
    void release(std::unique_ptr<Connection> c);

    // Copies the write-ahead log into the database every 200 ms, off the request path, instead
    // of after every 1000 pages on whichever request's commit crosses the mark.
    void checkpointLoop();

    std::string path_;
    std::mutex poolMutex_;
    std::vector<std::unique_ptr<Connection>> pool_;
    std::mutex writeMutex_;
    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    bool stopping_ = false;
    std::thread checkpointer_;
};

// Runs one DELETE whose two parameters are a bound (such as a time) and a row limit, in its own
// write transaction; returns how many rows it removed. For purges that go a batch at a time.
size_t removeBatch(Database& db, const char* sql, int64_t bound, int limit);

}  // namespace brightfield::hub
