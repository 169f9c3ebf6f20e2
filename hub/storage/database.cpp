#include "hub/storage/database.h"

#include <sqlite3.h>

namespace brightfield::hub {

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    if (sqlite3_prepare_v3(db, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) !=
        SQLITE_OK)
        throw DatabaseError(std::string("database statement refused: ") + sqlite3_errmsg(db));
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(int index, std::string_view text) {
    sqlite3_bind_text(stmt_, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bindBlob(int index, std::string_view bytes) {
    sqlite3_bind_blob(stmt_, index, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bind(int index, int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Statement& Statement::bindNull(int index) {
    sqlite3_bind_null(stmt_, index);
    return *this;
}

bool Statement::step(bool* constraint) {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    if (constraint && (rc & 0xFF) == SQLITE_CONSTRAINT) {
        *constraint = true;
        sqlite3_reset(stmt_);
        return false;
    }
    std::string message = sqlite3_errmsg(db_);
    sqlite3_reset(stmt_);
    throw DatabaseError("database step failed: " + message);
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

std::string Statement::text(int column) const {
    const void* p = sqlite3_column_blob(stmt_, column);
    int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string(static_cast<const char*>(p), size_t(n)) : std::string();
}

std::string_view Statement::view(int column) const {
    const void* p = sqlite3_column_blob(stmt_, column);
    int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string_view(static_cast<const char*>(p), size_t(n)) : std::string_view();
}

int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

Connection::Connection(const std::string& path) {
    // SQLite's count of the memory it uses takes a process-wide lock on every allocation; the
    // hub never reads it. Taken only before SQLite first starts (refused afterwards, harmlessly).
    static const bool countless = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)countless;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw DatabaseError("cannot open the database " + path + ": " + message);
    }
    sqlite3_busy_timeout(db_, 10000);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA wal_autocheckpoint=0");
    exec("PRAGMA journal_size_limit=16777216");
    exec("PRAGMA foreign_keys=ON");
}

Connection::~Connection() {
    cache_.clear();
    sqlite3_close(db_);
}

void Connection::exec(std::string_view sql) {
    std::string text(sql);
    char* error = nullptr;
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw DatabaseError("database command failed: " + message);
    }
}

Statement& Connection::prepare(const char* sql) {
    auto it = cache_.find(sql);
    if (it == cache_.end()) it = cache_.emplace(sql, std::make_unique<Statement>(db_, sql)).first;
    it->second->reset();
    return *it->second;
}

int64_t Connection::changes() const { return sqlite3_changes(db_); }

namespace {
constexpr int64_t kRestartLogFrames = 4096;  // about 16 MiB of log
// A round between writers holds every write up while it copies and syncs, so it is taken once
// the log is long and a round alongside the writers has left at most this much to copy (or,
// whatever is left, once the log is four times as long: it stays bounded under any load).
constexpr int64_t kCatchUpFrames = 1024;
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users(
  id TEXT PRIMARY KEY,
  username TEXT NOT NULL UNIQUE,
  email TEXT UNIQUE,
  password TEXT,
  create_time INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS user_devices(
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE);
CREATE TABLE IF NOT EXISTS storage(
  collection TEXT NOT NULL,
  key TEXT NOT NULL,
  user_id TEXT NOT NULL,
  value TEXT NOT NULL,
  version TEXT NOT NULL,
  read INTEGER NOT NULL,
  write INTEGER NOT NULL,
  create_time INTEGER NOT NULL,
  update_time INTEGER NOT NULL,
  PRIMARY KEY(collection, key, user_id)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS storage_listing ON storage(collection, read, key, user_id);
CREATE TABLE IF NOT EXISTS channel_messages(
  id TEXT PRIMARY KEY,
  room TEXT NOT NULL,
  sender_id TEXT NOT NULL,
  username TEXT NOT NULL,
  content TEXT NOT NULL,
  create_time INTEGER NOT NULL,
  update_time INTEGER NOT NULL) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS channel_messages_age ON channel_messages(create_time);
CREATE TABLE IF NOT EXISTS images(
  id TEXT PRIMARY KEY,
  mime TEXT NOT NULL,
  data BLOB NOT NULL,
  create_time INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS analytics(
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  time INTEGER NOT NULL,
  id TEXT NOT NULL, language TEXT NOT NULL, flag TEXT NOT NULL, sport TEXT NOT NULL,
  avatar TEXT NOT NULL, scenarios TEXT NOT NULL, rating TEXT NOT NULL, score TEXT NOT NULL,
  multiplayer TEXT NOT NULL, singleplayer TEXT NOT NULL, duration TEXT NOT NULL,
  age TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS analytics_visit ON analytics(id, seq);
)sql";
}  // namespace

Database::Database(const std::string& path) : path_(path) {
    auto c = std::make_unique<Connection>(path_);
    c->exec(kSchema);
    pool_.push_back(std::move(c));
    checkpointer_ = std::thread([this] { checkpointLoop(); });
}

Database::~Database() {
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopSignal_.notify_all();
    checkpointer_.join();
    try {
        Connection c(path_);
        c.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (const DatabaseError&) {
        // The log stays; the next start replays it.
    }
}

void Database::checkpointLoop() {
    std::unique_ptr<Connection> c;
    std::unique_lock lock(stopMutex_);
    while (!stopSignal_.wait_for(lock, std::chrono::milliseconds(50), [&] { return stopping_; })) {
        lock.unlock();
        try {
            if (!c) c = std::make_unique<Connection>(path_);
            // Alongside the writers; a page written many times since the last round is copied once.
            auto& q = c->prepare("PRAGMA wal_checkpoint(PASSIVE)");
            int64_t logFrames = 0, copied = 0;
            if (q.step()) {
                logFrames = q.integer(1);
                copied = q.integer(2);
            }
            q.reset();
            // Writers keep appending, so the log only starts afresh once a checkpoint has caught
            // up between two of them: when it has grown long, take one round between writers.
            if ((logFrames > kRestartLogFrames && logFrames - copied <= kCatchUpFrames) ||
                logFrames > 4 * kRestartLogFrames) {
                std::lock_guard writer(writeMutex_);
                auto& again = c->prepare("PRAGMA wal_checkpoint(PASSIVE)");
                again.step();
                again.reset();
            }
        } catch (const DatabaseError&) {
            c.reset();  // tried again at the next round
        }
        lock.lock();
    }
}

Database::Lease::~Lease() {
    if (c_) db_->release(std::move(c_));
}

Database::Lease Database::acquire() {
    {
        std::lock_guard lock(poolMutex_);
        if (!pool_.empty()) {
            auto c = std::move(pool_.back());
            pool_.pop_back();
            return Lease(*this, std::move(c));
        }
    }
    return Lease(*this, std::make_unique<Connection>(path_));
}

void Database::release(std::unique_ptr<Connection> c) {
    std::lock_guard lock(poolMutex_);
    if (pool_.size() < 64) pool_.push_back(std::move(c));
}

void Database::execute(WriteJob& job) {
    std::lock_guard lock(writeMutex_);
    try {
        if (!writer_) writer_ = std::make_unique<Connection>(path_);
        writer_->exec("BEGIN IMMEDIATE");
        try {
            job.run(job.arg, *writer_);
            writer_->exec("COMMIT");
        } catch (...) {
            try {
                writer_->exec("ROLLBACK");
            } catch (...) {}
            throw;
        }
    } catch (...) {
        job.error = std::current_exception();
    }
}

void Database::serveQueue() {
    for (int served = 0;; ++served) {
        WriteJob* job;
        {
            std::lock_guard lock(queueMutex_);
            job = head_;
            if (!job) {
                writing_ = false;
                return;
            }
            if (served == kWritesPerTurn) {
                // The next caller takes over; this one returns to its own request.
                job->writer = true;
                job->wake.notify_one();
                return;
            }
            head_ = job->next;
            if (!head_) tail_ = nullptr;
        }
        execute(*job);
        {
            std::lock_guard lock(queueMutex_);
            job->done = true;
            // Notified under the lock: the job lives on its caller's stack and is gone as soon
            // as the caller sees it done.
            job->wake.notify_one();
        }
    }
}

void Database::runWrite(WriteJob& job) {
    std::unique_lock lock(queueMutex_);
    if (tail_) tail_->next = &job;
    else head_ = &job;
    tail_ = &job;
    if (writing_) {
        job.wake.wait(lock, [&] { return job.done || job.writer; });
        if (job.done) {
            if (job.error) std::rethrow_exception(job.error);
            return;
        }
        // Handed the writer's role: the job is still at the queue's head.
    } else {
        writing_ = true;
    }
    lock.unlock();
    serveQueue();
    lock.lock();
    // This caller's job was served in its turn (it was queued before the turn began, and a
    // turn takes the queue in order); wait for it in case another writer took it.
    job.wake.wait(lock, [&] { return job.done; });
    if (job.error) std::rethrow_exception(job.error);
}

size_t removeBatch(Database& db, const char* sql, int64_t bound, int limit) {
    if (limit < 1) return 0;
    return db.write([&](Connection& c) {
        auto& d = c.prepare(sql);
        d.bind(1, bound).bind(2, int64_t(limit));
        d.step();
        d.reset();
        return size_t(c.changes());
    });
}

}  // namespace brightfield::hub
