--[[
The partner inbox: three RPC functions over the storage engine.

Each room is one storage collection ("hub_inbox." .. room name) of system-owned objects; a
message's key is its id, the creation time in milliseconds as decimal text, raised above the
room's last id when that is not already past it. The room's object "last_id" keeps that last
id, so ids only grow even when the newest messages have been deleted. Keys of the same length
sort in id order, so listing a collection gives the earliest message first.

  send_hub_inbox      {room_name, recipient_id, sender_id, command, content}
                      -> {success = true, message_id}
  retrieve_hub_inbox  {room_name, owner_id}
                      -> {success = true, timestamp, content = {[id] = message, ...}}
  delete_hub_inbox    {room_name, message_ids = {...}} -> {success = true, deleted = N}

The caller is always the session's user: "sender_id" and "owner_id" must name it, a retrieve
lists only the caller's and "Any" messages, and a delete removes only messages the caller sent
or that are addressed to it. Messages older than the runtime setting "inbox_max_age" (seconds,
default two hours) are no longer listed and are purged by the next send to the room.

The module uses only the server's documented runtime functions, so it runs unchanged on a
Nakama server.
]]

local nk = require("nakama")

local SYSTEM_USER = "00000000-0000-0000-0000-000000000000"
local COLLECTION_PREFIX = "hub_inbox."
local ANY = "Any"

local MAX_ROOM_NAME = 64        -- bytes
local MAX_COMMAND = 32          -- bytes
local MAX_USER_ID = 64          -- bytes ("Any" or a UUID)
local MAX_CONTENT = 4096        -- bytes of the content's JSON text
local MAX_DELETE_IDS = 100
local MAX_ID_ATTEMPTS = 1000    -- consecutive milliseconds tried for a new id
local LIST_PAGE = 100
local PURGE_FIRST = 1           -- the oldest message first: usually it is still fresh
local PURGE_PAGE = 100
local DEFAULT_MAX_AGE = 7200    -- seconds
local LAST_ID_KEY = "last_id"   -- sorts after every message id

local INVALID_ARGUMENT = 3
local INTERNAL = 13
local UNAUTHENTICATED = 16

local function fail(message, code)
  error({ message, code or INVALID_ARGUMENT }, 0)
end

local function caller(context)
  local user = context.user_id
  if type(user) ~= "string" or user == "" then
    fail("the inbox needs a user session", UNAUTHENTICATED)
  end
  return user
end

local function decode_request(payload)
  if type(payload) ~= "string" or payload == "" then
    fail("the request must be a JSON object")
  end
  local ok, request = pcall(nk.json_decode, payload)
  if not ok or type(request) ~= "table" or #request > 0 then
    fail("the request must be a JSON object")
  end
  return request
end

local function bounded_string(value, name, max_bytes)
  if type(value) ~= "string" or value == "" then
    fail(name .. " must be a non-empty string")
  end
  if #value > max_bytes then
    fail(name .. " must be at most " .. max_bytes .. " bytes")
  end
  if string.find(value, "%c") then
    fail(name .. " must not contain control characters")
  end
  return value
end

-- A decoded JSON object: a table without array elements (an empty table counts).
local function is_object(value)
  if type(value) ~= "table" then
    return false
  end
  for key in pairs(value) do
    if type(key) ~= "string" then
      return false
    end
  end
  return true
end

local function collection_of(request)
  return COLLECTION_PREFIX .. bounded_string(request.room_name, "room_name", MAX_ROOM_NAME)
end

-- The oldest creation time still listed, in milliseconds.
local function cutoff(context, now)
  local max_age = DEFAULT_MAX_AGE
  local env = context.env
  if type(env) == "table" then
    local configured = tonumber(env.inbox_max_age)
    if configured and configured > 0 then
      max_age = configured
    end
  end
  return now - max_age * 1000
end

local function message_time(key)
  if type(key) == "string" and #key <= 20 then
    return tonumber(key)
  end
  return nil
end

local function format_id(ms)
  return string.format("%d", ms)
end

-- Deletes the messages created before `oldest`; they come first in key order.
local function purge(collection, oldest)
  local cursor = nil
  local page = PURGE_FIRST
  repeat
    local objects, next_cursor = nk.storage_list(SYSTEM_USER, collection, page, cursor)
    page = PURGE_PAGE
    local stale = {}
    local reached_live = false
    for _, object in ipairs(objects or {}) do
      local created = message_time(object.key)
      if created and created < oldest then
        stale[#stale + 1] = { collection = collection, key = object.key, user_id = SYSTEM_USER }
      else
        reached_live = true
        break
      end
    end
    if #stale > 0 then
      nk.storage_delete(stale)
    end
    cursor = next_cursor
  until reached_live or cursor == nil or cursor == ""
end

local function send(context, payload)
  local user = caller(context)
  local request = decode_request(payload)
  local collection = collection_of(request)
  if request.sender_id ~= nil and request.sender_id ~= user then
    fail("sender_id must be the user id of the calling session")
  end
  local recipient = bounded_string(request.recipient_id, "recipient_id", MAX_USER_ID)
  local command = bounded_string(request.command, "command", MAX_COMMAND)
  local content = request.content
  if not is_object(content) then
    fail("content must be a JSON object")
  end
  if #nk.json_encode(content) > MAX_CONTENT then
    fail("content must be at most " .. MAX_CONTENT .. " bytes of JSON")
  end

  local now = nk.time()
  purge(collection, cutoff(context, now))

  local message = { command = command, sender_id = user, recipient_id = recipient, content = content }
  local floor = now - 1
  for _ = 1, MAX_ID_ATTEMPTS do
    local last, last_version = 0, "*"
    local found = nk.storage_read({ { collection = collection, key = LAST_ID_KEY, user_id = SYSTEM_USER } })
    if found and found[1] then
      last = tonumber(found[1].value.id) or 0
      last_version = found[1].version
    end
    local id = math.max(floor + 1, last + 1)
    local key = format_id(id)
    -- One write of both objects, all or nothing: the version checks fail when another send
    -- has moved the room's last id meanwhile or when the key is taken, so two sends never
    -- share an id and a later send always gets the larger one.
    local ok, err = pcall(nk.storage_write, {
      { collection = collection, key = LAST_ID_KEY, user_id = SYSTEM_USER, value = { id = id },
        version = last_version, permission_read = 0, permission_write = 0 },
      { collection = collection, key = key, user_id = SYSTEM_USER, value = message, version = "*",
        permission_read = 0, permission_write = 0 },
    })
    if ok then
      return nk.json_encode({ success = true, message_id = key })
    end
    if not string.find(tostring(err), "version check", 1, true) then
      error(err, 0)
    end
    floor = id
  end
  fail("no free message id in this room", INTERNAL)
end

local function retrieve(context, payload)
  local user = caller(context)
  local request = decode_request(payload)
  local collection = collection_of(request)
  if request.owner_id ~= nil and request.owner_id ~= user then
    fail("owner_id must be the user id of the calling session")
  end

  local now = nk.time()
  local oldest = cutoff(context, now)
  local content = {}
  local cursor = nil
  repeat
    local objects, next_cursor = nk.storage_list(SYSTEM_USER, collection, LIST_PAGE, cursor)
    for _, object in ipairs(objects or {}) do
      local created = message_time(object.key)
      local message = object.value
      if created and created >= oldest and type(message) == "table" then
        local recipient = message.recipient_id
        if recipient == user or recipient == ANY then
          content[object.key] = message
        end
      end
    end
    cursor = next_cursor
  until cursor == nil or cursor == ""

  return nk.json_encode({ success = true, timestamp = now, content = content })
end

local function delete(context, payload)
  local user = caller(context)
  local request = decode_request(payload)
  local collection = collection_of(request)
  local ids = request.message_ids
  if ids == nil then
    ids = {}
  end
  if type(ids) ~= "table" then
    fail("message_ids must be an array of strings")
  end
  if #ids > MAX_DELETE_IDS then
    fail("message_ids must list at most " .. MAX_DELETE_IDS .. " ids")
  end

  local keys, seen = {}, {}
  for _, id in ipairs(ids) do
    if message_time(id) and #id <= 20 and not seen[id] then
      seen[id] = true
      keys[#keys + 1] = { collection = collection, key = id, user_id = SYSTEM_USER }
    end
  end

  local deleted = 0
  if #keys > 0 then
    for _, object in ipairs(nk.storage_read(keys) or {}) do
      local message = object.value
      if type(message) == "table" and (message.sender_id == user or message.recipient_id == user) then
        -- Only while it is still the message read: of two deletes of one message, one counts it.
        local ok, err = pcall(nk.storage_delete, { {
          collection = collection, key = object.key, user_id = SYSTEM_USER, version = object.version,
        } })
        if ok then
          deleted = deleted + 1
        elseif not string.find(tostring(err), "version check", 1, true) then
          error(err, 0)
        end
      end
    end
  end
  return nk.json_encode({ success = true, deleted = deleted })
end

nk.register_rpc(send, "send_hub_inbox")
nk.register_rpc(retrieve, "retrieve_hub_inbox")
nk.register_rpc(delete, "delete_hub_inbox")
