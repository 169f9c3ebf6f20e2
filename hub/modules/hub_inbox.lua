--[[
The partner inbox: three RPC functions over the storage engine.

Each room is one storage collection ("hub_inbox." .. room name) of system-owned objects; a
message's key is its id, the creation time in milliseconds as decimal text, raised above the
room's last id when that is not already past it. The room's object "last_id" keeps that last
id, so ids only grow even when the newest messages have been deleted, and the creation time of
the room's oldest message as of its last purge, so that a send lists the room to purge it only
once that message has aged out. Keys of the same length sort in id order, so listing a
collection gives the earliest message first.

  send_hub_inbox      {room_name, recipient_id, sender_id, command, content}
                      -> {success = true, message_id}
  retrieve_hub_inbox  {room_name, owner_id}
                      -> {success = true, timestamp, content = {[id] = message, ...}}
  delete_hub_inbox    {room_name, message_ids = {...}} -> {success = true, deleted = N}

The caller is always the session's user: "sender_id" and "owner_id" must name it, a retrieve
lists only the caller's and "Any" messages, and a delete removes only messages the caller sent
or that are addressed to it. Messages older than the runtime setting "inbox_max_age" (seconds,
default two hours) are no longer listed and are purged by the next send to the room.

Quotas, so that one player cannot break a room for the others:
- Each sender keeps at most "inbox_sender_messages" messages (64) of at most
  "inbox_sender_bytes" bytes of JSON in all (65536) in one room. A send past either bound is
  stored, and the sender's own oldest messages in the room are removed until it is within them
  again: a game never has that many messages waiting, and what matters to it is what it sent
  last, while a refusal would stall a lobby or a turn. A flood only ever replaces the flooder's
  own messages. Each sender's messages are counted in its ledger, an object of the room's
  collection keyed "sender." .. user id, so a send costs the same however full the room is.
- A retrieve lists at most "inbox_reply_messages" messages (500) of at most
  "inbox_reply_bytes" bytes of JSON (524288; string-wrapped in the RPC reply it stays far under
  the game's 4 MiB reply limit), whatever the room holds. Messages addressed to the caller are
  chosen first, then "Any" messages; within each, the senders take turns, each offering its
  newest message not yet chosen, so that many senders' floods cannot push out one player's
  single announcement or invitation.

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
local DEFAULT_MAX_AGE = 7200    -- seconds
local LAST_ID_KEY = "last_id"   -- sorts after every message id
local DELETE_PAGE = 100
local PURGE_FIRST = 1           -- the oldest message first: usually it is still fresh
local LEDGER_PREFIX = "sender." -- the key of a sender's ledger in a room (see read_ledger)
local READ_PAGE = 100
local KEEP_REPLIES = 4          -- listed messages kept up to this many replies' count
-- The quotas' defaults (see the top of this file), each overridden by its runtime setting.
local DEFAULT_SENDER_MESSAGES = 64
local DEFAULT_SENDER_BYTES = 65536
local DEFAULT_REPLY_MESSAGES = 500
local DEFAULT_REPLY_BYTES = 524288

local INVALID_ARGUMENT = 3
local ABORTED = 10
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

-- A positive number from the runtime settings (context.env), or `default`.
local function setting(context, name, default)
  local env = context.env
  if type(env) == "table" then
    local configured = tonumber(env[name])
    if configured and configured > 0 then
      return configured
    end
  end
  return default
end

-- The oldest creation time still listed, in milliseconds.
local function cutoff(context, now)
  return now - setting(context, "inbox_max_age", DEFAULT_MAX_AGE) * 1000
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

-- Deletes the objects of `keys` (a list of keys of `collection`), a page at a time.
local function delete_keys(collection, keys)
  local page = {}
  for i, key in ipairs(keys) do
    page[#page + 1] = { collection = collection, key = key, user_id = SYSTEM_USER }
    if #page == DELETE_PAGE or i == #keys then
      nk.storage_delete(page)
      page = {}
    end
  end
end

-- The bytes a message takes in a reply: its JSON text and its key.
local function message_bytes(key, message)
  return #nk.json_encode(message) + #key + 4
end

-- Deletes the messages created before `oldest`; they come first in key order (the room's
-- last id and the senders' ledgers, whose keys are not numbers, sort after every message).
-- Returns the creation time of the room's oldest message left, nil when none is left.
local function purge(collection, oldest)
  local cursor = nil
  local page = PURGE_FIRST
  repeat
    local objects, next_cursor = nk.storage_list(SYSTEM_USER, collection, page, cursor)
    page = LIST_PAGE
    local stale = {}
    local first_live = nil
    local reached_live = false
    for _, object in ipairs(objects or {}) do
      local created = message_time(object.key)
      if created and created < oldest then
        stale[#stale + 1] = object.key
      else
        first_live = created
        reached_live = true
        break
      end
    end
    if #stale > 0 then
      delete_keys(collection, stale)
    end
    cursor = next_cursor
    if reached_live then
      return first_live
    end
  until cursor == nil or cursor == ""
  return nil
end

-- The sender's ledger in the room: the ids and sizes of the messages it sent, oldest first, so
-- that a send costs the same however many messages others keep in the room. It may still list
-- messages deleted since (they only make the bound stricter until they age out). Stored as one
-- text of "ID:BYTES," records with their count and their bytes in all beside it, so that a send
-- neither decodes nor encodes every record: it drops records at the front (aged out, or
-- evicted) and appends its own at the end. Every send writes it, so a purge of objects not
-- written for the message age (as the hub's) takes it only once its messages are gone too.
local function ledger_key(user)
  return LEDGER_PREFIX .. user
end

local function ledger_record(key, bytes)
  return key .. ":" .. format_id(bytes) .. ","
end

-- The ledger held by the stored `object` (nil: none yet), as {records, count, bytes}.
local function ledger_of(object)
  local value = object and object.value
  if type(value) ~= "table" then
    return { records = "", count = 0, bytes = 0 }
  end
  local count, bytes = tonumber(value.count), tonumber(value.bytes)
  if type(value.records) == "string" and count and bytes then
    return { records = value.records, count = count, bytes = bytes }
  end
  -- A ledger written as a list of {id, bytes} objects: rebuilt from the entries it holds.
  local listed = {}
  for _, entry in ipairs(type(value.messages) == "table" and value.messages or {}) do
    if type(entry) == "table" and message_time(entry.id) and tonumber(entry.bytes) then
      listed[#listed + 1] = { id = entry.id, bytes = tonumber(entry.bytes) }
    end
  end
  table.sort(listed, function(x, y)
    return tonumber(x.id) < tonumber(y.id)
  end)
  local records, total = {}, 0
  for i, entry in ipairs(listed) do
    records[i] = ledger_record(entry.id, entry.bytes)
    total = total + entry.bytes
  end
  return { records = table.concat(records), count = #listed, bytes = total }
end

-- Drops the ledger's oldest records while `drop(created, bytes)` says so; returns their ids.
local function drop_oldest(ledger, drop)
  local at, dropped = 1, {}
  while true do
    local _, last, id, bytes = string.find(ledger.records, "^(%d+):(%d+),", at)
    if not last or not drop(tonumber(id), tonumber(bytes)) then
      break
    end
    dropped[#dropped + 1] = id
    ledger.count = ledger.count - 1
    ledger.bytes = ledger.bytes - tonumber(bytes)
    at = last + 1
  end
  if at > 1 then
    ledger.records = string.sub(ledger.records, at)
  end
  if ledger.records == "" then
    ledger.count, ledger.bytes = 0, 0
  end
  return dropped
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

  local message = { command = command, sender_id = user, recipient_id = recipient, content = content }
  -- The bytes the message takes in a reply under a key (see message_bytes), encoded once.
  local encoded = #nk.json_encode(message)
  local function bytes_under(key)
    return encoded + #key + 4
  end
  local max_messages = setting(context, "inbox_sender_messages", DEFAULT_SENDER_MESSAGES)
  local max_bytes = setting(context, "inbox_sender_bytes", DEFAULT_SENDER_BYTES)
  local now = nk.time()
  if bytes_under(format_id(now)) > max_bytes then
    fail("the message must be at most " .. max_bytes .. " bytes of JSON")
  end
  local oldest = cutoff(context, now)

  local room_object = { collection = collection, key = LAST_ID_KEY, user_id = SYSTEM_USER }
  local ledger_object = { collection = collection, key = ledger_key(user), user_id = SYSTEM_USER }
  local floor = now - 1
  local seen_ledger, ledger_moves = nil, 0
  for _ = 1, MAX_ID_ATTEMPTS do
    -- The room's last id (with the time of its oldest message: the purge runs only once that
    -- has aged out) and the sender's ledger, in one read.
    local room, stored_ledger = nil, nil
    for _, object in ipairs(nk.storage_read({ room_object, ledger_object }) or {}) do
      if object.key == LAST_ID_KEY then
        room = object
      elseif object.key == ledger_object.key then
        stored_ledger = object
      end
    end
    local ledger_version = stored_ledger and stored_ledger.version or "*"
    if seen_ledger and ledger_version ~= seen_ledger then
      ledger_moves = ledger_moves + 1  -- another send of this sender wrote its ledger meanwhile
    end
    seen_ledger = ledger_version
    local last, first = 0, nil
    if room and type(room.value) == "table" then
      last = tonumber(room.value.id) or 0
      first = tonumber(room.value.first)
    end
    -- Every message of the room is at least as new as `first`: new ids only grow.
    if not first or first < oldest then
      first = purge(collection, oldest)
    end
    local id = math.max(floor + 1, last + 1)
    local key = format_id(id)
    local bytes = bytes_under(key)

    local ledger = ledger_of(stored_ledger)
    drop_oldest(ledger, function(created)
      return created < oldest
    end)
    -- The new message is the newest, never the one removed.
    local evicted = drop_oldest(ledger, function()
      return ledger.count + 1 > max_messages or ledger.bytes + bytes > max_bytes
    end)
    ledger.records = ledger.records .. ledger_record(key, bytes)
    ledger.count, ledger.bytes = ledger.count + 1, ledger.bytes + bytes

    -- One write of the three objects, all or nothing: the version checks fail when another
    -- send has moved the room's last id or the sender's ledger meanwhile, or when the key is
    -- taken, so two sends never share an id, a later send always gets the larger one, and
    -- every stored message is in its sender's ledger.
    local ok, err = pcall(nk.storage_write, {
      { collection = collection, key = LAST_ID_KEY, user_id = SYSTEM_USER, value = { id = id, first = first or id },
        version = room and room.version or "*", permission_read = 0, permission_write = 0 },
      { collection = collection, key = key, user_id = SYSTEM_USER, value = message, version = "*",
        permission_read = 0, permission_write = 0 },
      { collection = collection, key = ledger_object.key, user_id = SYSTEM_USER,
        value = { records = ledger.records, count = ledger.count, bytes = ledger.bytes },
        version = ledger_version, permission_read = 0, permission_write = 0 },
    })
    if ok then
      if #evicted > 0 then
        delete_keys(collection, evicted)
      end
      return nk.json_encode({ success = true, message_id = key })
    end
    if not string.find(tostring(err), "version check", 1, true) then
      error(err, 0)
    end
    floor = id
  end
  if ledger_moves > 0 then
    fail("too many sends at once from this sender; send again", ABORTED)
  end
  fail("no free message id in this room", INTERNAL)
end

-- The messages one group of senders offers, {key, bytes} each, newest last per sender.
local function new_offers()
  return { order = {}, by_sender = {} }
end

local function offer(offers, sender, key, bytes)
  local list = offers.by_sender[sender]
  if not list then
    list = {}
    offers.by_sender[sender] = list
    offers.order[#offers.order + 1] = sender
  end
  list[#list + 1] = { key = key, bytes = bytes }
end

-- Chooses from `offers` into `chosen` (keys) while `budget` ({messages, bytes}) lasts: the
-- senders take turns, each giving its newest message not yet chosen; a sender whose next
-- message does not fit gives no more.
local function choose_in_turns(offers, budget, chosen)
  local active = {}
  for _, sender in ipairs(offers.order) do
    active[#active + 1] = { list = offers.by_sender[sender], next = #offers.by_sender[sender] }
  end
  while #active > 0 and budget.messages > 0 do
    local still = {}
    for _, turn in ipairs(active) do
      local entry = turn.list[turn.next]
      if budget.messages > 0 and entry.bytes <= budget.bytes then
        chosen[#chosen + 1] = entry.key
        budget.messages = budget.messages - 1
        budget.bytes = budget.bytes - entry.bytes
        turn.next = turn.next - 1
        if turn.next > 0 then
          still[#still + 1] = turn
        end
      end
    end
    active = still
  end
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
  local budget = {
    messages = setting(context, "inbox_reply_messages", DEFAULT_REPLY_MESSAGES),
    bytes = setting(context, "inbox_reply_bytes", DEFAULT_REPLY_BYTES),
  }
  -- First the listed messages, in key order, and the bytes each sender's ledger counts. The
  -- messages themselves are kept up to a few replies' count, so that the chosen ones need not
  -- be read again; the room may hold far more (past that count each one's bytes are taken as
  -- it is listed).
  local listed, by_key, ledger_bytes = {}, {}, {}
  local keep = budget.messages * KEEP_REPLIES
  local cursor = nil
  repeat
    local objects, next_cursor = nk.storage_list(SYSTEM_USER, collection, LIST_PAGE, cursor)
    for _, object in ipairs(objects or {}) do
      local key, value = object.key, object.value
      local created = message_time(key)
      if created then
        if created >= oldest and type(value) == "table" then
          local recipient = value.recipient_id
          if recipient == user or recipient == ANY then
            local entry = {
              key = key,
              sender = type(value.sender_id) == "string" and value.sender_id or "",
              direct = recipient == user,
            }
            if #listed < keep then
              entry.message = value
            else
              entry.bytes = message_bytes(key, value)
            end
            listed[#listed + 1] = entry
            by_key[key] = entry
          end
        end
      elseif type(value) == "table" and string.sub(key, 1, #LEDGER_PREFIX) == LEDGER_PREFIX then
        ledger_bytes[string.sub(key, #LEDGER_PREFIX + 1)] = tonumber(value.bytes)
      end
    end
    cursor = next_cursor
  until cursor == nil or cursor == ""

  -- At most how many bytes the listed messages take: a sender's ledger counts every message it
  -- keeps in the room; a message whose sender has none is measured. While that stays within
  -- the reply's bytes, only the count of messages can bound the reply.
  local bound, counted = 0, {}
  for _, entry in ipairs(listed) do
    if entry.bytes then
      bound = bound + entry.bytes
    elseif ledger_bytes[entry.sender] then
      if not counted[entry.sender] then
        counted[entry.sender] = true
        bound = bound + ledger_bytes[entry.sender]
      end
    else
      entry.bytes = message_bytes(entry.key, entry.message)
      bound = bound + entry.bytes
    end
  end
  local by_bytes = bound > budget.bytes
  if not by_bytes and #listed <= budget.messages and #listed <= keep then
    local content = {}
    for _, entry in ipairs(listed) do
      content[entry.key] = entry.message
    end
    return nk.json_encode({ success = true, timestamp = now, content = content })
  end

  local direct, any = new_offers(), new_offers()
  for _, entry in ipairs(listed) do
    local bytes = 0
    if by_bytes then
      entry.bytes = entry.bytes or message_bytes(entry.key, entry.message)
      bytes = entry.bytes
    end
    offer(entry.direct and direct or any, entry.sender, entry.key, bytes)
  end
  local chosen = {}
  choose_in_turns(direct, budget, chosen)
  choose_in_turns(any, budget, chosen)

  -- Then the chosen messages themselves: those kept, and the others read again.
  local content, missing = {}, {}
  for _, key in ipairs(chosen) do
    local message = by_key[key].message
    if message then
      content[key] = message
    else
      missing[#missing + 1] = key
    end
  end
  chosen = missing
  for first = 1, #chosen, READ_PAGE do
    local keys = {}
    for i = first, math.min(first + READ_PAGE - 1, #chosen) do
      keys[#keys + 1] = { collection = collection, key = chosen[i], user_id = SYSTEM_USER }
    end
    for _, object in ipairs(nk.storage_read(keys) or {}) do
      local message = object.value
      if type(message) == "table" and (message.recipient_id == user or message.recipient_id == ANY) then
        content[object.key] = message
      end
    end
  end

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
