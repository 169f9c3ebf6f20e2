#pragma once
// A hub started in the test process on an ephemeral loopback port, with its own data folder
// and the server module plus the test module; helpers to authenticate and call it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "hub/client/client.h"
#include "hub/hub.h"

namespace bfh = brightfield::hub;
namespace bfc = brightfield::hub::client;
using Json = nlohmann::json;

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class TestHub {
public:
    explicit TestHub(const std::function<void(bfh::Options&)>& configure = {});
    ~TestHub();

    void restart();
    uint16_t port() const { return port_; }
    const bfh::Options& options() const { return options_; }
    bfc::HttpClient http() const { return bfc::HttpClient("127.0.0.1", port_); }
    // The operator key: the configured one, else the one the hub keeps in its data folder.
    std::string operatorKey() const;
    // "Authorization: Bearer KEY" with the operator key.
    bfc::Headers operatorHeaders() const { return {{"Authorization", "Bearer " + operatorKey()}}; }
    std::string newOperatorKey() const { return hub_.newOperatorKey(); }

    // POST /v2/account/authenticate/device with the default key.
    bfc::Reply authDevice(const std::string& id, const std::string& query = "") const;
    bfc::Session device(const std::string& id) const;
    // RPC with the raw payload (unwrap mode); the reply body is the returned text.
    bfc::Reply rpc(const bfc::Session& s, const std::string& id, const std::string& payload) const;
    Json rpcJson(const bfc::Session& s, const std::string& id, const Json& payload) const;

private:
    TempDir dir_;
    bfh::Options options_;
    bfh::Hub hub_;
    uint16_t port_ = 0;
};

Json parse(const std::string& text);
// The text of the first <element> of an XML reply; empty when there is none.
std::string xmlText(const std::string& xml, const std::string& element);
// A reply's header of that name (any case); empty when it has none.
std::string replyHeader(const bfc::Reply& reply, const std::string& name);
// Asks `done` again (every 10 ms, for at most 5 s) until it holds, for what the hub does on its
// own workers; returns its last answer.
bool eventually(const std::function<bool()>& done);
