-- A wrk script calling one of the inbox RPC functions back to back, each request with a session
-- picked at random from a file of session tokens and a room picked at random.
--
--   wrk -t4 -c50 -d10s --latency -s hub/load/inbox_wrk.lua URL -- MODE TOKENS ROOMS PREFIX
--
-- MODE: send (a small "Next" message to "Any"), retrieve (the caller's listing of a room) or
-- delete (two ids not stored in the room); TOKENS: a file of session tokens, one a line;
-- ROOMS: how many rooms (PREFIX0 .. PREFIX(ROOMS-1)). hub/load/inbox_wrk.py prepares a hub
-- and runs this script for each call.

-- Each thread draws its own sequence of sessions and rooms.
local counter = 0

function setup(thread)
  counter = counter + 1
  thread:set("seed", counter)
end

local mode, tokens, rooms, prefix = "send", {}, 500, "room-"

local function wrap(payload)
  return '"' .. payload:gsub('\\', '\\\\'):gsub('"', '\\"') .. '"'
end

function init(args)
  mode = args[1] or mode
  local file = assert(io.open(args[2] or "tokens.txt"))
  for line in file:lines() do
    if line ~= "" then
      tokens[#tokens + 1] = line
    end
  end
  file:close()
  rooms = tonumber(args[3]) or rooms
  prefix = args[4] or prefix
  math.randomseed(os.time() * 100 + (seed or 0))
end

function request()
  local token = tokens[math.random(#tokens)]
  local room = prefix .. (math.random(rooms) - 1)
  local name, payload
  if mode == "send" then
    name = "send_hub_inbox"
    payload = '{"room_name":"' .. room .. '","recipient_id":"Any","command":"Next","content":{"Next":"row_'
        .. math.random(1000) .. '"}}'
  elseif mode == "retrieve" then
    name = "retrieve_hub_inbox"
    payload = '{"room_name":"' .. room .. '"}'
  else
    name = "delete_hub_inbox"
    payload = '{"room_name":"' .. room .. '","message_ids":["1000000000001","1000000000002"]}'
  end
  return wrk.format("POST", "/v2/rpc/" .. name,
    { ["Authorization"] = "Bearer " .. token, ["Content-Type"] = "application/json" }, wrap(payload))
end
