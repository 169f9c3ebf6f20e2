#pragma once
// User accounts: device and e-mail authentication with the real server's rules and messages.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "hub/storage/database.h"

namespace brightfield::hub {

struct Account {
    std::string userId, username;
    bool created = false;
};

class Accounts {
public:
    explicit Accounts(Database& db) : db_(db) {}

    // Throw ApiError with the real server's status, code and message.
    Account authenticateDevice(const std::optional<std::string>& deviceId, bool create,
                               std::string_view username);
    Account authenticateEmail(const std::string& email, const std::string& password, bool create,
                              std::string_view username);
    std::optional<Account> find(std::string_view userId);
    std::optional<Account> findByUsername(std::string_view username);

private:
    Account create(std::string_view username,
                   const std::function<void(Connection&, const std::string&)>& link,
                   const std::function<std::optional<Account>(Connection&)>& existing);

    Database& db_;
};

// The real server's username rules; throws ApiError.
void validateUsername(std::string_view username);

}  // namespace brightfield::hub
