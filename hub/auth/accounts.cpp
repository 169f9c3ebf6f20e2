/*
 * Signs users in by device id or by email and password, creating the account when the caller
 * allows it. Both ways check their input, look for an existing account on an acquired connection,
 * and only then call create, which repeats the lookup inside a write before it inserts. The caller
 * of create supplies that lookup and the step that ties the new user to its device or email.
 * Refusals are thrown as ApiError, while the two find methods return an empty optional when there
 * is no match.
 */
#include "hub/auth/accounts.h"

#include <functional>

#include "hub/auth/password.h"
#include "hub/core/api_error.h"
#include "hub/util/clock.h"
#include "hub/util/random.h"
#include "platform/base/strings.h"

namespace brightfield::hub {
namespace {

std::optional<Account> userOfDevice(Connection& c, std::string_view deviceId) {
    auto& q = c.prepare(
        "SELECT u.id, u.username FROM user_devices d JOIN users u ON u.id = d.user_id WHERE d.id=?");
    q.bind(1, deviceId);
    std::optional<Account> a;
    // The last value tells whether this call created the account: false for one that was found,
    // true only at the end of create.
    if (q.step()) a = Account{q.text(0), q.text(1), false};
    q.reset();
    return a;
}

struct EmailUser {
    Account account;
    // The stored hash from hashPassword, to be compared through verifyPassword and not as plain
    // text.
    std::string password;
};

std::optional<EmailUser> userOfEmail(Connection& c, std::string_view email) {
    auto& q = c.prepare("SELECT id, username, password FROM users WHERE email=?");
    q.bind(1, email);
    std::optional<EmailUser> u;
    if (q.step()) u = EmailUser{{q.text(0), q.text(1), false}, q.text(2)};
    q.reset();
    return u;
}

bool usernameTaken(Connection& c, std::string_view username) {
    auto& q = c.prepare("SELECT 1 FROM users WHERE username=?");
    q.bind(1, username);
    bool taken = q.step();
    q.reset();
    return taken;
}

bool validEmailFormat(std::string_view email) {
    size_t at = email.find('@');
    if (at == 0 || at == std::string_view::npos || email.find('@', at + 1) != std::string_view::npos)
        return false;
    std::string_view domain = email.substr(at + 1);
    size_t dot = domain.rfind('.');
    if (dot == 0 || dot == std::string_view::npos || dot + 1 >= domain.size()) return false;
    // The unsigned type matters: as negative chars, the bytes of non-ASCII letters would compare
    // below a space and be refused.
    for (unsigned char ch : email)
        if (ch <= ' ' || ch == 0x7F) return false;
    return true;
}

}  // namespace

void validateUsername(std::string_view username) {
    // An empty name passes here; the sign-in methods skip this check for it, since create takes it
    // as a request for a random name.
    if (username.size() > 128)
        throw ApiError(grpc::InvalidArgument, "Username invalid, must be 1-128 bytes.");
    for (unsigned char ch : username)
        if (ch <= ' ' || ch == 0x7F)
            throw ApiError(grpc::InvalidArgument,
                           "Username invalid, no spaces or control characters allowed.");
}

Account Accounts::create(std::string_view username,
                         const std::function<void(Connection&, const std::string&)>& link,
                         const std::function<std::optional<Account>(Connection&)>& existing) {
    return db_.write([&](Connection& c) {
        // Another request may have created the same account meanwhile.
        if (auto a = existing(c)) return *a;
        std::string name(username);
        if (name.empty()) {
            // Draws again until a name is free, so a clash between random names is never reported
            // to the caller, unlike a clash on a requested name.
            do name = randomLetters(10);
            while (usernameTaken(c, name));
        } else if (usernameTaken(c, name)) {
            throw ApiError(grpc::AlreadyExists, "Username is already in use.");
        }
        std::string id = uuidV4();
        auto& u = c.prepare("INSERT INTO users(id, username, create_time) VALUES(?,?,?)");
        u.bind(1, id).bind(2, name).bind(3, unixSeconds());
        u.step();
        u.reset();
        // Runs after the insert because the email link is an UPDATE by id, which would match no
        // row before the user exists.
        link(c, id);
        return Account{id, name, true};
    });
}

Account Accounts::authenticateDevice(const std::optional<std::string>& deviceId, bool createAccount,
                                     std::string_view username) {
    if (!deviceId || deviceId->empty()) throw ApiError(grpc::InvalidArgument, "Device ID is required.");
    if (deviceId->size() < 10 || deviceId->size() > 128)
        throw ApiError(grpc::InvalidArgument, "Device ID invalid, must be 10-128 bytes.");
    if (!username.empty()) validateUsername(username);
    {
        // The block gives up the connection before create starts its write. A known device returns
        // here, and the requested username, though validated, is not applied to the account.
        auto c = db_.acquire();
        if (auto a = userOfDevice(*c, *deviceId)) return *a;
    }
    if (!createAccount) throw ApiError(grpc::NotFound, "User account not found.");
    return create(
        username,
        [&](Connection& c, const std::string& userId) {
            auto& d = c.prepare("INSERT INTO user_devices(id, user_id) VALUES(?,?)");
            d.bind(1, *deviceId).bind(2, userId);
            d.step();
            d.reset();
        },
        [&](Connection& c) { return userOfDevice(c, *deviceId); });
}

Account Accounts::authenticateEmail(const std::string& rawEmail, const std::string& password,
                                    bool createAccount, std::string_view username) {
    if (rawEmail.empty() || password.empty())
        throw ApiError(grpc::InvalidArgument, "Email address and password is required.");
    if (rawEmail.size() < 10 || rawEmail.size() > 255)
        throw ApiError(grpc::InvalidArgument, "Invalid email address, must be 10-255 bytes.");
    if (!validEmailFormat(rawEmail)) throw ApiError(grpc::InvalidArgument, "Invalid email address format.");
    if (password.size() < 8)
        throw ApiError(grpc::InvalidArgument, "Password must be at least 8 characters long.");
    if (!username.empty()) validateUsername(username);
    const std::string email = platform::lower(rawEmail);
    std::optional<EmailUser> found;
    {
        auto c = db_.acquire();
        found = userOfEmail(*c, email);
    }
    if (found) {
        if (!verifyPassword(password, found->password))
            throw ApiError(grpc::Unauthenticated, "Invalid credentials.");
        return found->account;
    }
    if (!createAccount) throw ApiError(grpc::NotFound, "User account not found.");
    // Hashed before create is called, so the write does not last longer for it.
    const std::string hash = hashPassword(password);
    bool raced = false;
    Account a = create(
        username,
        [&](Connection& c, const std::string& userId) {
            auto& u = c.prepare("UPDATE users SET email=?, password=? WHERE id=?");
            u.bind(1, email).bind(2, hash).bind(3, userId);
            u.step();
            u.reset();
        },
        [&](Connection& c) -> std::optional<Account> {
            if (auto u = userOfEmail(c, email)) {
                // The account found here was made after the first lookup, and the password has not
                // been checked against it yet.
                raced = true;
                return u->account;
            }
            return std::nullopt;
        });
    // Returning the account now would sign the caller in without a password check. The second pass
    // finds the account and verifies it; with createAccount false it cannot reach create, so it
    // recurses no further.
    if (raced) return authenticateEmail(rawEmail, password, false, username);
    return a;
}

namespace {

// The account of the one row `sql` finds by `value`.
std::optional<Account> findOne(Database& db, const char* sql, std::string_view value) {
    // The statement must take one parameter and select the id and username first, in that order.
    auto c = db.acquire();
    auto& q = c->prepare(sql);
    q.bind(1, value);
    std::optional<Account> a;
    if (q.step()) a = Account{q.text(0), q.text(1), false};
    q.reset();
    return a;
}

}  // namespace

std::optional<Account> Accounts::find(std::string_view userId) {
    return findOne(db_, "SELECT id, username FROM users WHERE id=?", userId);
}

std::optional<Account> Accounts::findByUsername(std::string_view username) {
    // Matches the name as given; unlike an email address, it is not lowercased first.
    return findOne(db_, "SELECT id, username FROM users WHERE username=?", username);
}

}  // namespace brightfield::hub
