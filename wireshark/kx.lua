-- Wireshark dissectors for the services of kx (and jw) switches:
--
--   kxtest      the test port (TCP 4002): key string, framed requests and replies, the
--               link test, the jw port states, the farewell byte
--   kxrollcall  rollcall (UDP 4004): query, answer, acknowledgement
--   kxnotify    notifications (UDP, 32 bytes): found by a heuristic, or through Decode As
--   kxflash     the flash loader (TCP 4001)
--   kxmcu       the microcontroller loader (TCP 4003)
--
-- Every integer of these services is 32 bits, big-endian; the records lie on the wire
-- as lib/base/kx_defines.h declares them. Try it on a capture with
--
--   wireshark -X lua_script:kx.lua capture.pcap
--
-- or install it in Wireshark's Lua plugin directory. Malformed or cut records are marked
-- with expert information (Analyze > Expert Information), never left to a Lua error.

----------------------------------------------------------------------------------------
-- Common ground of the five protocols
----------------------------------------------------------------------------------------

local MAX_MESSAGE = 8192       -- largest record either side frames on the test port
local MAX_REPLY = 1048576      -- longest reply length word decoded as one record

local tcp_stream_field = Field.new("tcp.stream")
local tcp_fin_field = Field.new("tcp.flags.fin")
local tcp_reset_field = Field.new("tcp.flags.reset")

local function field_value(extractor)
    local info = extractor()
    return info and info.value
end

-- A deep copy of a table of plain values (the state of a connection).
local function copy(value)
    if type(value) ~= "table" then
        return value
    end
    local result = {}
    for k, v in pairs(value) do
        result[k] = copy(v)
    end
    return result
end

-- The value_string of a list of names counted from first.
local function names_from(first, names)
    local values = {}
    for i, name in ipairs(names) do
        values[first + i - 1] = name
    end
    return values
end

-- Gives a protocol every ProtoField of a table of them.
local function register_fields(proto, fields)
    local list = {}
    for _, field in pairs(fields) do
        list[#list + 1] = field
    end
    proto.fields = list
end

-- The kinds of expert information every protocol here may add, by name.
local EXPERT_KINDS = {
    truncated = {"Record cut short", expert.group.MALFORMED, expert.severity.ERROR},
    length = {"Length word outside what the service takes", expert.group.MALFORMED,
              expert.severity.ERROR},
    unexpected = {"Not what the peer expects", expert.group.PROTOCOL, expert.severity.WARN},
    extra = {"Data beyond the exchange", expert.group.PROTOCOL, expert.severity.WARN},
    unmatched = {"No matching request in the capture", expert.group.SEQUENCE,
                 expert.severity.NOTE},
    closed = {"Connection closed early", expert.group.SEQUENCE, expert.severity.WARN},
}

-- Declares the expert infos of a protocol (prefix.expert.<kind>); returns them by kind.
local function declare_experts(proto, prefix)
    local experts, list = {}, {}
    for kind, row in pairs(EXPERT_KINDS) do
        experts[kind] = ProtoExpert.new(prefix .. ".expert." .. kind, row[1], row[2], row[3])
        list[#list + 1] = experts[kind]
    end
    proto.experts = list
    return experts
end

-- Bytes as text for the Info column: what is not printable ASCII becomes a dot.
local function printable(bytes)
    return (bytes:gsub("[^\32-\126]", "."))
end

-- Length of the text in a NUL-padded character array of size bytes at offset.
local function text_length(tvb, offset, size)
    local nul = tvb:raw(offset, size):find("\0", 1, true)
    return nul and nul - 1 or size
end

----------------------------------------------------------------------------------------
-- Records as lists of items: {field, size, kind, label, hidden = field}. The kind says
-- how the value reads for the Info column ("int", "hex", "ether", "ipv4", "text"; nil:
-- not shown); label names it there; hidden is a field added as well, unseen, for
-- filters that span records.
----------------------------------------------------------------------------------------

local function item_value(tvb, offset, item)
    local kind, range = item[3], tvb(offset, item[2])
    if kind == "int" then
        return tostring(range:int())
    elseif kind == "hex" then
        return string.format("0x%x", range:uint())
    elseif kind == "ether" then
        return (range:bytes():tohex(false, ":"):lower())
    elseif kind == "ipv4" then
        return tostring(range:ipv4())
    elseif kind == "text" then
        return '"' .. printable(tvb:raw(offset, text_length(tvb, offset, item[2]))) .. '"'
    end
end

local function add_item(tree, tvb, offset, item)
    if item[3] == "text" then
        -- A character array: the text up to its NUL is the field's value.
        return tree:add(item[1], tvb(offset, text_length(tvb, offset, item[2])))
    end
    if item.hidden then
        tree:add(item.hidden, tvb(offset, item[2])):set_hidden()
    end
    return tree:add(item[1], tvb(offset, item[2]))
end

-- Adds the items that fit between offset and limit; the labelled ones also go to said
-- as "label value". Returns the offset after the last item added.
local function add_items(tree, tvb, offset, limit, items, said)
    for _, item in ipairs(items) do
        if offset + item[2] > limit then
            break
        end
        add_item(tree, tvb, offset, item)
        if said and item[4] then
            said[#said + 1] = item[4] .. " " .. item_value(tvb, offset, item)
        end
        offset = offset + item[2]
    end
    return offset
end

----------------------------------------------------------------------------------------
-- TCP services. Each connection keeps what each side sends next (a unit name in
-- dir.expect, and what the units need to know). A dissector call works on a copy of the
-- connection's state as it stood when the call first ran, so Wireshark may dissect the
-- frames again in any order; only the first run carries the state on. A unit is
--   { size = function(ctx, offset, available) -> bytes it takes, a lower bound while
--                 its length is not in sight, or nil when only more data will tell,
--     dissect = function(ctx, offset, size, complete),
--     what = function(ctx, offset, available) -> what it is, for a connection closed
--                 inside it }
----------------------------------------------------------------------------------------

local function new_registry()
    return { streams = {}, calls = {}, frame_calls = {}, memos = {}, closings = {} }
end

-- One frame may bring two calls: a reassembled record (a tvb of its own, at offset 0)
-- and the rest of the segment after it (a part of the frame). Their lengths may differ
-- from one run to the next (TCP hands a record that needed one more segment without
-- what followed it), where they start does not.
local function call_key(tvb, pinfo)
    return pinfo.number .. ":" .. tvb:offset()
end

local function new_connection(service, pinfo)
    local server_port = pinfo.dst_port
    if pinfo.src_port == service.port then
        server_port = pinfo.src_port
    end
    return { server_port = server_port, shared = {},
             client = { expect = "key" }, server = { expect = service.server_starts } }
end

local function closes_here()
    return field_value(tcp_fin_field) or field_value(tcp_reset_field)
end

-- A protocol item for one unit, labelled.
local function unit_item(ctx, offset, size, label)
    return ctx.tree:add(ctx.service.proto, ctx.tvb(offset, size), ctx.service.title .. ", " .. label)
end

-- Marks a unit cut short, of which have bytes (of size, when known) are at hand: by the
-- end of the connection, as when its FIN follows in a segment of its own, or by the end
-- of a segment that TCP does not reassemble.
local function mark_truncated(ctx, item, have, size)
    local amount = size and string.format("%d of %d bytes", have, size)
        or string.format("%d bytes", have)
    if closes_here() then
        item:add_proto_expert_info(ctx.service.experts.closed,
            string.format("The connection closed inside %s (%s)", ctx.cut or "a record", amount))
    else
        item:add_proto_expert_info(ctx.service.experts.truncated,
            string.format("Cut short at the end of the segment (%s): TCP reassembly is off", amount))
    end
end

-- Runs the units of one side of the connection over the bytes of this call.
local function run_units(ctx)
    local tvb, pinfo = ctx.tvb, ctx.pinfo
    local length, offset = tvb:len(), 0
    while offset < length do
        local unit = ctx.service.units[ctx.dir.expect]
        local available = length - offset
        local size = unit.size(ctx, offset, available)
        if size ~= nil and size <= available then
            ctx.dir.pending = nil
            unit.dissect(ctx, offset, size, true)
            offset = offset + size
        elseif pinfo.can_desegment > 0 and not closes_here() then
            pinfo.desegment_offset = offset
            pinfo.desegment_len = size and size - available or DESEGMENT_ONE_MORE_SEGMENT
            ctx.dir.pending = unit.what(ctx, offset, available)
            return
        else
            -- The connection ends here, or TCP reassembly is off: what there is, marked.
            ctx.cut = unit.what(ctx, offset, available)
            unit.dissect(ctx, offset, available, false)
            ctx.dir.expect, ctx.dir.reason = "extra", "after a record cut short"
            return
        end
    end
end

-- The Info column: the first call of a frame sets it, a second one appends.
local function show_info(ctx, first_of_frame)
    if #ctx.texts == 0 then
        return
    end
    local text = table.concat(ctx.texts, ", ")
    ctx.pinfo.cols.protocol = ctx.service.column
    if first_of_frame then
        ctx.pinfo.cols.info = text
    else
        ctx.pinfo.cols.info:append(", " .. text)
    end
end

local function is_first_call_of_frame(reg, pinfo, key)
    local calls = reg.frame_calls[pinfo.number]
    if calls == nil then
        calls = {}
        reg.frame_calls[pinfo.number] = calls
    end
    if calls[1] == nil then
        calls[1] = key
    end
    return calls[1] == key
end

local function dissect_tcp_service(service, tvb, pinfo, tree)
    local stream = field_value(tcp_stream_field)
    if stream == nil then
        return 0
    end
    local reg = service.registry
    local key = call_key(tvb, pinfo)
    local first_run = reg.calls[key] == nil
    if first_run then
        reg.streams[stream] = reg.streams[stream] or new_connection(service, pinfo)
        reg.calls[key] = copy(reg.streams[stream])
    end
    local state = copy(reg.calls[key])
    local from_client = pinfo.dst_port == state.server_port
    reg.memos[stream] = reg.memos[stream] or {}
    local ctx = { tvb = tvb, pinfo = pinfo, tree = tree, service = service, state = state,
                  shared = state.shared, dir = from_client and state.client or state.server,
                  memo = reg.memos[stream], first_run = first_run, texts = {} }
    run_units(ctx)
    if first_run then
        reg.streams[stream] = state
    end
    show_info(ctx, is_first_call_of_frame(reg, pinfo, key))
    return tvb:len()
end

-- Why a connection whose FIN or reset is in this frame ended early, or nil.
local function closing_note(service, pinfo, stream)
    local state = service.registry.streams[stream]
    if state == nil then
        return nil
    end
    local from_client = pinfo.dst_port == state.server_port
    local dir = from_client and state.client or state.server
    if dir.pending then
        return "The connection closed inside " .. dir.pending
    end
    return service.idle_close(state, from_client)
end

-- The key string that opens every connection of a TCP service. Only its length frames
-- the connection: a key set through the environment works as well as the built-in one.
local function key_fields(prefix)
    return {
        key = ProtoField.bytes(prefix .. ".key", "Key string"),
        key_length = ProtoField.uint32(prefix .. ".key.length", "Key length", base.DEC),
        key_default = ProtoField.bool(prefix .. ".key.default", "Built-in key"),
    }
end

local function key_unit(length, builtin, next_unit)
    return {
        size = function() return length end,
        what = function() return "the key string" end,
        dissect = function(ctx, offset, size, complete)
            local F, range = ctx.service.fields, ctx.tvb(offset, size)
            local builtin_key = complete and range:raw() == builtin
            local item = unit_item(ctx, offset, size, "Key string")
            item:add(F.key, range)
            item:add(F.key_length, range, size):set_generated()
            item:add(F.key_default, range, builtin_key):set_generated()
            if not complete then
                mark_truncated(ctx, item, size, length)
            end
            ctx.texts[#ctx.texts + 1] = builtin_key and "Key string" or "Key string (not the built-in one)"
            ctx.dir.expect = next_unit
        end,
    }
end

-- Bytes where nothing more is due: after the exchange, or once the framing is lost.
local extra_unit = {
    size = function(ctx, offset, available) return available end,
    what = function() return "extra data" end,
    dissect = function(ctx, offset, size)
        local item = unit_item(ctx, offset, size, "Unexpected data")
        item:add(ctx.service.fields.data, ctx.tvb(offset, size))
        item:add_proto_expert_info(ctx.service.experts.extra,
            string.format("%d bytes %s", size, ctx.dir.reason or "beyond the exchange"))
        ctx.texts[#ctx.texts + 1] = string.format("%d unexpected bytes", size)
    end,
}

-- A 4-byte length word and the record it announces, limit its largest accepted value:
-- the size of the whole, or just the word while its value is out of range.
local function framed_size(ctx, offset, available, limit)
    if available < 4 then
        return 4
    end
    local length = ctx.tvb(offset, 4):int()
    if length < 0 or length > limit then
        return 4
    end
    return 4 + length
end

-- A link to another frame of the conversation, and the time since it.
local function add_link(tree, link_field, time_field, pinfo, earlier)
    tree:add(link_field, earlier.frame):set_generated()
    if time_field then
        local delta = pinfo.rel_ts - earlier.time
        local seconds = math.floor(delta)
        local nanoseconds = math.floor((delta - seconds) * 1e9 + 0.5)
        tree:add(time_field, NSTime.new(seconds, nanoseconds)):set_generated()
    end
end

----------------------------------------------------------------------------------------
-- kxtest: the test port
----------------------------------------------------------------------------------------

local kxtest = Proto("kxtest", "kx switch test port")
local T = key_fields("kxtest")

T.length = ProtoField.int32("kxtest.length", "Length", base.DEC)
T.xbar = ProtoField.int32("kxtest.xbar", "Crossbar", base.DEC)
T.response_in = ProtoField.framenum("kxtest.response_in", "Reply in", base.NONE, frametype.RESPONSE)
T.response_to = ProtoField.framenum("kxtest.response_to", "Request in", base.NONE, frametype.REQUEST)
T.time = ProtoField.relative_time("kxtest.time", "Time since request")
T.padding = ProtoField.bytes("kxtest.padding", "Padding")
T.data = ProtoField.bytes("kxtest.data", "Data")
T.version = ProtoField.string("kxtest.version", "Version")
T.uptime = ProtoField.int32("kxtest.uptime", "Uptime (s)", base.DEC)
T.integer = ProtoField.int32("kxtest.integer", "Integer", base.DEC)
T.extended_count = ProtoField.int32("kxtest.extended.count", "Extended values", base.DEC)
T.extended_index = ProtoField.int32("kxtest.extended.index", "Extended value index", base.DEC)
T.extended_value = ProtoField.int32("kxtest.extended.value", "Extended value", base.DEC)
T.ethernet = ProtoField.ether("kxtest.ethernet", "Ethernet address")
T.ethernet_port = ProtoField.int32("kxtest.ethernet_port", "Active Ethernet port", base.DEC)
T.notify_address = ProtoField.ipv4("kxtest.notify.address", "Notification address")
T.notify_port = ProtoField.int32("kxtest.notify.port", "Notification port", base.DEC)
T.notify_types_1_32 = ProtoField.uint32("kxtest.notify.types_1_32", "Types 1-32", base.HEX)
T.notify_types_33_64 = ProtoField.uint32("kxtest.notify.types_33_64", "Types 33-64", base.HEX)
T.web_user = ProtoField.string("kxtest.web.user", "Web user name")
T.web_password = ProtoField.bytes("kxtest.web.password", "Web password")
T.task = ProtoField.string("kxtest.task", "Task name")
T.serial_result = ProtoField.int32("kxtest.serial.result", "Result", base.DEC)
T.serial_port = ProtoField.int32("kxtest.serial.port", "Serial port", base.DEC)
T.serial_command = ProtoField.int32("kxtest.serial.command", "Command", base.DEC)
T.serial_txlen = ProtoField.int32("kxtest.serial.txlen", "Bytes to transmit", base.DEC)
T.serial_rxlen = ProtoField.int32("kxtest.serial.rxlen", "Bytes to receive", base.DEC)
T.serial_num_commands = ProtoField.int32("kxtest.serial.num_commands", "Commands", base.DEC)
T.serial_data = ProtoField.bytes("kxtest.serial.data", "Serial data")
T.counters_ports = ProtoField.int32("kxtest.counters.ports", "Ports", base.DEC)
T.counters_port = ProtoField.uint32("kxtest.counters.port", "Port", base.DEC)
T.counters_good = ProtoField.uint64("kxtest.counters.good", "Good packets", base.DEC)
T.counters_bad = ProtoField.uint64("kxtest.counters.bad", "Bad packets", base.DEC)
T.jw_port = ProtoField.int32("kxtest.jw.port", "Port", base.DEC)
T.jw_uptime = ProtoField.int32("kxtest.jw.uptime", "Uptime (s)", base.DEC)
T.jw_good_low = ProtoField.uint32("kxtest.jw.good_low", "Good packets, low half", base.DEC)
T.jw_good_high = ProtoField.uint32("kxtest.jw.good_high", "Good packets, high half", base.DEC)
T.jw_bad_low = ProtoField.uint32("kxtest.jw.bad_low", "Bad packets, low half", base.DEC)
T.jw_bad_high = ProtoField.uint32("kxtest.jw.bad_high", "Bad packets, high half", base.DEC)
T.jw_good = ProtoField.uint64("kxtest.jw.good", "Good packets", base.DEC)
T.jw_bad = ProtoField.uint64("kxtest.jw.bad", "Bad packets", base.DEC)
T.jw_timeouts = ProtoField.int32("kxtest.jw.timeouts", "Timeouts", base.DEC)
T.jw_illegal_symbols = ProtoField.int32("kxtest.jw.illegal_symbols", "Illegal symbols", base.DEC)
T.jw_missed_beats = ProtoField.int32("kxtest.jw.missed_beats", "Missed beats", base.DEC)
T.jw_bad_routes = ProtoField.int32("kxtest.jw.bad_routes", "Bad routes", base.DEC)
T.jw_dead_routes = ProtoField.int32("kxtest.jw.dead_routes", "Dead routes", base.DEC)
T.jw_port_state = ProtoField.int32("kxtest.jw.port_state", "Port state", base.DEC)
T.jw_control = ProtoField.int32("kxtest.jw.control", "Control", base.DEC)
T.link_message = ProtoField.uint32("kxtest.link.message", "Message number", base.DEC)
T.link_mtu = ProtoField.int32("kxtest.link.mtu", "Message size (mtu)", base.DEC)
T.link_received = ProtoField.int32("kxtest.link.received", "Messages received", base.DEC)
T.link_stop = ProtoField.int32("kxtest.link.stop", "Stop", base.DEC)
T.link_payload = ProtoField.bytes("kxtest.link.payload", "Payload")
T.farewell = ProtoField.uint8("kxtest.farewell", "Farewell byte", base.HEX)

local TEST_EXPERTS = declare_experts(kxtest, "kxtest")

-- Record layouts after the 8-byte header (type, xbar). A plain record is a list of
-- items; a special one decodes itself: decode(ctx, tree, offset, limit, said) -> offset.
local function record(items)
    local size = 8
    for _, item in ipairs(items) do
        size = size + item[2]
    end
    return { size = size, items = items }
end

local function special(size, decode)
    return { size = size, decode = decode }
end

local ETHERNET_ITEMS = { {T.ethernet, 6, "ether", "address"}, {T.padding, 2} }

local SERIAL_ITEMS = {
    {T.serial_result, 4, "int", "result"}, {T.serial_port, 4, "int", "port"},
    {T.serial_command, 4, "int", "command"}, {T.serial_txlen, 4, "int"},
    {T.serial_rxlen, 4, "int"}, {T.serial_num_commands, 4, "int"},
}
local SERIAL_PAYLOAD = 8160

-- The serial record; its payload holds txlen bytes in a request, rxlen in a reply.
local function serial_record(count_offset, count_name)
    return special(8192, function(ctx, tree, offset, limit, said)
        local tvb, start = ctx.tvb, offset
        offset = add_items(tree, tvb, offset, limit, SERIAL_ITEMS, said)
        if offset < start + 24 then
            return offset
        end
        local count = tvb(start + count_offset, 4):int()
        if count < 0 or count > SERIAL_PAYLOAD then
            tree:add_proto_expert_info(TEST_EXPERTS.unexpected,
                string.format("%s %d is outside 0 to %d", count_name, count, SERIAL_PAYLOAD))
            count = count < 0 and 0 or SERIAL_PAYLOAD
        end
        local data = math.min(count, limit - offset)
        if data > 0 then
            tree:add(T.serial_data, tvb(offset, data))
        end
        if limit > offset + data then
            tree:add(T.padding, tvb(offset + data, limit - offset - data))
        end
        return limit
    end)
end

local MAX_PORTS = 384

-- The packet counters: numPorts, then 384 good and 384 bad 64-bit counters (high half
-- first); the ports beyond numPorts are left out.
local function decode_counters(ctx, tree, offset, limit, said)
    local tvb = ctx.tvb
    if offset + 8 > limit then
        return offset
    end
    local ports = tvb(offset, 4):int()
    tree:add(T.counters_ports, tvb(offset, 4))
    tree:add(T.padding, tvb(offset + 4, 4))
    said[#said + 1] = ports .. " ports"
    if ports < 0 or ports > MAX_PORTS then
        tree:add_proto_expert_info(TEST_EXPERTS.unexpected,
            string.format("%d ports: the record holds counters of at most %d", ports, MAX_PORTS))
    end
    local good, bad = offset + 8, offset + 8 + 8 * MAX_PORTS
    for port = 0, math.min(math.max(ports, 0), MAX_PORTS) - 1 do
        local g, b = good + 8 * port, bad + 8 * port
        if b + 8 > limit then
            break
        end
        local counts = tree:add(tvb(g, 8), string.format("Port %d: good %s, bad %s", port,
            tostring(tvb(g, 8):uint64()), tostring(tvb(b, 8):uint64())))
        counts:add(T.counters_port, tvb(g, 8), port):set_generated()
        counts:add(T.counters_good, tvb(g, 8))
        counts:add(T.counters_bad, tvb(b, 8))
    end
    return limit
end

-- The fields of a jw port state after its header; the counters put the low half first.
local JW_ITEMS = {
    {T.jw_port, 4, "int", "port"}, {T.jw_uptime, 4, "int"},
    {T.jw_good_low, 4}, {T.jw_good_high, 4}, {T.jw_bad_low, 4}, {T.jw_bad_high, 4},
    {T.jw_timeouts, 4}, {T.jw_illegal_symbols, 4}, {T.jw_missed_beats, 4},
    {T.jw_bad_routes, 4}, {T.jw_dead_routes, 4}, {T.jw_port_state, 4}, {T.jw_control, 4},
}
local JW_RECORD = 60
local JW_MAX_PORTS = 256

local LINK_ITEMS = {
    {T.link_mtu, 4, "int"}, {T.link_received, 4, "int", "received"}, {T.link_stop, 4, "int", "stop"},
}
local LINK_HEADER = 20

local function decode_link(ctx, tree, offset, limit, said)
    offset = add_items(tree, ctx.tvb, offset, limit, LINK_ITEMS, said)
    if limit > offset then
        tree:add(T.link_payload, ctx.tvb(offset, limit - offset))
    end
    return limit
end

local NOTHING = record {}

-- The integer of an integer record, named for what it holds; every one of them is also
-- the hidden field kxtest.integer, as the record calls it.
local function integer(field, label)
    return { field, 4, "int", label, hidden = T.integer }
end

-- Every request code: its name, the records of its request and reply, and the flow of
-- the connection after the request (a reply and the farewell byte unless said).
local REQUESTS = {
    [0] = { name = "KX_TEST_VERSION_STRING", request = NOTHING,
            reply = record { {T.version, 201, "text", "version"}, {T.padding, 3} } },
    [1] = { name = "KX_TEST_REBOOT", request = NOTHING, reply = NOTHING },
    [2] = { name = "KX_TEST_GET_UPTIME", request = NOTHING,
            reply = record { integer(T.uptime, "uptime") } },
    [3] = { name = "KX_TEST_GET_EXTENDED_COUNT", request = NOTHING,
            reply = record { integer(T.extended_count, "count") } },
    [4] = { name = "KX_TEST_GET_EXTENDED_VALUE",
            request = record { integer(T.extended_index, "index") },
            reply = record { integer(T.extended_value, "value") } },
    [5] = { name = "KX_TEST_GET_ETHERNET_ADDRESS", request = record(ETHERNET_ITEMS),
            reply = record(ETHERNET_ITEMS) },
    [6] = { name = "KX_TEST_SET_ACTIVE_ETHERNET_PORT",
            request = record { integer(T.ethernet_port, "port") }, reply = NOTHING },
    [7] = { name = "KX_TEST_GET_ACTIVE_ETHERNET_PORT", request = NOTHING,
            reply = record { integer(T.ethernet_port, "port") } },
    [8] = { name = "KX_TEST_SERIAL", request = serial_record(12, "txlen"),
            reply = serial_record(16, "rxlen") },
    [9] = { name = "KX_TEST_DEBUG", request = NOTHING, reply = NOTHING },
    [10] = { name = "KX_TEST_STOP_UPDATE", request = NOTHING, reply = NOTHING },
    [11] = { name = "KX_TEST_START_UPDATE", request = NOTHING, reply = NOTHING },
    [12] = { name = "KX_TEST_LINK", request = special(nil, decode_link), flow = "link" },
    [13] = { name = "KX_TEST_SET_NOTIFY",
             request = record { {T.notify_address, 4, "ipv4", "to"}, {T.notify_port, 4, "int", "port"},
                                {T.notify_types_1_32, 4, "hex", "types"},
                                {T.notify_types_33_64, 4, "hex"} },
             reply = NOTHING },
    [14] = { name = "KX_TEST_SET_WEB_PASSWORD",
             request = record { {T.web_user, 32, "text", "user"}, {T.web_password, 32} },
             reply = NOTHING },
    [15] = { name = "KX_TEST_DISABLE_TASK", request = record { {T.task, 256, "text", "task"} },
             reply = NOTHING },
    [16] = { name = "KX_TEST_GET_PACKET_COUNTERS", request = NOTHING,
             reply = special(6160, decode_counters) },
    [36] = { name = "KX_TEST_JW_PORT_STATES", request = record(JW_ITEMS), flow = "jw" },
}

local REQUEST_NAMES = {}
for code, request in pairs(REQUESTS) do
    REQUEST_NAMES[code] = request.name
end
T.type = ProtoField.int32("kxtest.type", "Type", base.DEC, REQUEST_NAMES)
T.request_type = ProtoField.int32("kxtest.request_type", "Answers", base.DEC, REQUEST_NAMES)
register_fields(kxtest, T)

local HEADER_ITEMS = { {T.type, 4}, {T.xbar, 4} }

local function request_name(code)
    return REQUEST_NAMES[code] or string.format("request %d", code)
end

-- Decodes a record of length bytes at offset, of which available are at hand: the
-- header, then what fits of layout; bytes beyond the layout show as data. Returns the
-- labelled values for the Info column.
local function decode_record(ctx, tree, offset, length, available, layout)
    local limit = offset + math.min(length, available)
    local said = {}
    local at = add_items(tree, ctx.tvb, offset, limit, HEADER_ITEMS)
    if layout and layout.items then
        at = add_items(tree, ctx.tvb, at, limit, layout.items, said)
    elseif layout and at == offset + 8 then
        at = layout.decode(ctx, tree, at, limit, said)
    end
    if limit > at then
        tree:add(T.data, ctx.tvb(at, limit - at))
    end
    return said
end

local function say(ctx, text, said)
    if said and #said > 0 then
        text = text .. ": " .. table.concat(said, ", ")
    end
    ctx.texts[#ctx.texts + 1] = text
end

-- Adds the length word; its value, or nil (after marking why) when it is cut short or
-- out of range.
local function add_length(ctx, item, offset, size, low, high)
    if size < 4 then
        mark_truncated(ctx, item, size, 4)
        return nil
    end
    local length = ctx.tvb(offset, 4):int()
    item:add(T.length, ctx.tvb(offset, 4))
    if length < low or length > high then
        item:add_proto_expert_info(TEST_EXPERTS.length,
            string.format("Length %d is outside %d to %d", length, low, high))
        ctx.dir.expect, ctx.dir.reason = "extra", "after a length word out of range"
        ctx.texts[#ctx.texts + 1] = "Bad length " .. length
        return nil
    end
    return length
end

-- What each side sends after a request, by the flow of its code.
local FLOWS = {
    exchange = { client = "farewell", server = "reply" },
    link = { client = "link", server = "echo" },
    jw = { client = "farewell", server = "ports" },
}

local function check_request_size(ctx, item, code, length)
    local entry = REQUESTS[code]
    if entry == nil then
        item:add_proto_expert_info(TEST_EXPERTS.unexpected,
            string.format("Unknown request code %d: a switch closes without a reply", code))
    elseif entry.flow == "link" then
        if length < LINK_HEADER then
            item:add_proto_expert_info(TEST_EXPERTS.unexpected,
                string.format("Link test messages of %d bytes: they take %d to %d",
                              length, LINK_HEADER, MAX_MESSAGE))
        end
    elseif length ~= entry.request.size then
        item:add_proto_expert_info(TEST_EXPERTS.unexpected,
            string.format("%d bytes: a %s request has %d", length, entry.name, entry.request.size))
    end
end

local function record_request(ctx, code, length)
    local entry = REQUESTS[code]
    local flow = FLOWS[entry and entry.flow or "exchange"]
    ctx.shared.request = { code = code, frame = ctx.pinfo.number, time = ctx.pinfo.rel_ts }
    ctx.state.client.expect = flow.client
    ctx.state.client.reason = "after the request"
    ctx.state.server.expect = flow.server
    if flow.client == "link" then
        ctx.shared.link = { mtu = length, sent = 1, echoed = 0 }
        if ctx.first_run then
            ctx.memo.link = { { frame = ctx.pinfo.number, time = ctx.pinfo.rel_ts } }
        end
    end
end

local function dissect_request(ctx, offset, size, complete)
    local item = unit_item(ctx, offset, size, "Request")
    local length = add_length(ctx, item, offset, size, 1, MAX_MESSAGE)
    if length == nil then
        return
    end
    if size < 8 then
        -- no request code to go by
        if size > 4 then
            item:add(T.data, ctx.tvb(offset + 4, size - 4))
        end
        if complete then
            item:add_proto_expert_info(TEST_EXPERTS.unexpected, "A request without a request code")
        else
            mark_truncated(ctx, item, size, 4 + length)
        end
        ctx.dir.expect, ctx.dir.reason = "extra", "after a request without a code"
        return
    end
    local code = ctx.tvb(offset + 4, 4):int()
    local entry = REQUESTS[code]
    local said = decode_record(ctx, item, offset + 4, length, size - 4, entry and entry.request)
    item:set_text(ctx.service.title .. ", " .. request_name(code) .. " request")
    if entry and entry.flow == "link" then
        item:add(T.link_message, 1):set_generated()  -- the request is the first message
    end
    if ctx.memo.response_in and ctx.memo.response_in[ctx.pinfo.number] then
        item:add(T.response_in, ctx.memo.response_in[ctx.pinfo.number]):set_generated()
    end
    check_request_size(ctx, item, code, length)
    if not complete then
        mark_truncated(ctx, item, size, 4 + length)
    end
    say(ctx, request_name(code) .. " request", said)
    record_request(ctx, code, length)
end

-- The request a reply answers, linked both ways; nil (marked) when none was seen.
local function link_reply(ctx, item)
    local request = ctx.shared.request
    if request == nil then
        item:add_proto_expert_info(TEST_EXPERTS.unmatched, "A reply without a request in the capture")
        return nil
    end
    item:add(T.request_type, request.code):set_generated()
    add_link(item, T.response_to, T.time, ctx.pinfo, request)
    if ctx.first_run then
        ctx.memo.response_in = ctx.memo.response_in or {}
        ctx.memo.response_in[request.frame] = ctx.pinfo.number
    end
    return request
end

local function dissect_reply(ctx, offset, size, complete)
    local item = unit_item(ctx, offset, size, "Reply")
    local request = link_reply(ctx, item)
    local code = request and request.code
    local length = add_length(ctx, item, offset, size, 0, MAX_REPLY)
    if length == nil then
        return
    end
    local entry = REQUESTS[code]
    local said = decode_record(ctx, item, offset + 4, length, size - 4, entry and entry.reply)
    local name = code and request_name(code) or "unknown request"
    item:set_text(ctx.service.title .. ", " .. name .. " reply")
    if entry and entry.reply and length ~= entry.reply.size then
        item:add_proto_expert_info(TEST_EXPERTS.unexpected,
            string.format("%d bytes: a %s reply has %d (the client refuses it)",
                          length, entry.name, entry.reply.size))
    end
    if not complete then
        mark_truncated(ctx, item, size, 4 + length)
    end
    say(ctx, name .. " reply", said)
    ctx.dir.expect, ctx.dir.reason = "extra", "after the reply"
end

-- The jw port states: a length word, then one 60-byte record per port.
local function dissect_ports(ctx, offset, size, complete)
    local tvb = ctx.tvb
    local item = unit_item(ctx, offset, size, "KX_TEST_JW_PORT_STATES reply")
    link_reply(ctx, item)
    local length = add_length(ctx, item, offset, size, 0, MAX_REPLY)
    if length == nil then
        return
    end
    local count = math.floor(length / JW_RECORD)
    if length % JW_RECORD ~= 0 then
        item:add_proto_expert_info(TEST_EXPERTS.unexpected,
            string.format("%d bytes are not a whole number of %d-byte port states", length, JW_RECORD))
    end
    if count > JW_MAX_PORTS then
        item:add_proto_expert_info(TEST_EXPERTS.unexpected,
            string.format("%d port states: the client takes at most %d", count, JW_MAX_PORTS))
    end
    local at = offset + 4
    for _ = 1, count do
        if at + JW_RECORD > offset + size then
            break
        end
        local port = item:add(tvb(at, JW_RECORD), string.format("Crossbar %d port %d",
                                                               tvb(at + 4, 4):int(), tvb(at + 8, 4):int()))
        add_items(port, tvb, at, at + JW_RECORD, HEADER_ITEMS)
        add_items(port, tvb, at + 8, at + JW_RECORD, JW_ITEMS)
        port:add(T.jw_good, tvb(at + 16, 8), UInt64.new(tvb(at + 16, 4):uint(), tvb(at + 20, 4):uint()))
            :set_generated()
        port:add(T.jw_bad, tvb(at + 24, 8), UInt64.new(tvb(at + 24, 4):uint(), tvb(at + 28, 4):uint()))
            :set_generated()
        at = at + JW_RECORD
    end
    if not complete then
        mark_truncated(ctx, item, size, 4 + length)
    end
    say(ctx, "KX_TEST_JW_PORT_STATES reply", { count .. " ports" })
    ctx.dir.expect, ctx.dir.reason = "extra", "after the port states"
end

-- The client's farewell byte ends a link test too: a lone zero byte where a message
-- would begin (the client writes every message whole).
local function is_link_farewell(ctx, offset, available)
    return available == 1 and ctx.shared.link.mtu > 1 and ctx.tvb(offset, 1):uint() == 0
end

-- One link-test message of the client (echo false) or its echo by the switch.
local function link_message_unit(echo)
    return {
        size = function(ctx, offset, available)
            if not echo and is_link_farewell(ctx, offset, available) then
                return 1
            end
            return ctx.shared.link.mtu
        end,
        what = function(ctx) return echo and "a link-test echo" or "a link-test message" end,
        dissect = function(ctx, offset, size, complete)
            if not echo and complete and is_link_farewell(ctx, offset, size) then
                return ctx.service.units.farewell.dissect(ctx, offset)
            end
            local link = ctx.shared.link
            local number
            if echo then
                link.echoed = link.echoed + 1
                number = link.echoed
            else
                link.sent = link.sent + 1
                number = link.sent
                if ctx.first_run then
                    ctx.memo.link = ctx.memo.link or {}
                    ctx.memo.link[number] = { frame = ctx.pinfo.number, time = ctx.pinfo.rel_ts }
                end
            end
            local label = (echo and "KX_TEST_LINK echo " or "KX_TEST_LINK message ") .. number
            local item = unit_item(ctx, offset, size, label)
            item:add(T.link_message, number):set_generated()
            local sent = ctx.memo.link and ctx.memo.link[number]
            if echo and sent then
                add_link(item, T.response_to, T.time, ctx.pinfo, sent)
            end
            local said = decode_record(ctx, item, offset, link.mtu, size, REQUESTS[12].request)
            if not complete then
                mark_truncated(ctx, item, size, link.mtu)
            end
            say(ctx, label, said)
        end,
    }
end

local farewell_unit = {
    size = function() return 1 end,
    what = function() return "the farewell byte" end,
    dissect = function(ctx, offset)
        local item = unit_item(ctx, offset, 1, "Farewell")
        item:add(T.farewell, ctx.tvb(offset, 1))
        local value = ctx.tvb(offset, 1):uint()
        if value ~= 0 then
            item:add_proto_expert_info(TEST_EXPERTS.unexpected,
                string.format("A farewell byte of 0x%02x: the client sends 0", value))
        end
        ctx.texts[#ctx.texts + 1] = "Farewell"
        ctx.dir.expect, ctx.dir.reason = "extra", "after the farewell byte"
    end,
}

local function framed_unit(limit, what, dissect)
    return {
        size = function(ctx, offset, available) return framed_size(ctx, offset, available, limit) end,
        what = what,
        dissect = dissect,
    }
end

local function reply_what(ctx)
    local request = ctx.shared.request
    return "the reply to " .. (request and request_name(request.code) or "an unseen request")
end

local TEST = {
    proto = kxtest, fields = T, experts = TEST_EXPERTS, registry = new_registry(),
    port = 4002, title = "kx test port", column = "KXTEST", server_starts = "reply",
    units = {
        key = key_unit(41, "KX test port v1: workstation diagnostics.", "request"),
        request = framed_unit(MAX_MESSAGE, function() return "a request" end, dissect_request),
        farewell = farewell_unit,
        link = link_message_unit(false),
        reply = framed_unit(MAX_REPLY, reply_what, dissect_reply),
        ports = framed_unit(MAX_REPLY, reply_what, dissect_ports),
        echo = link_message_unit(true),
        extra = extra_unit,
    },
    -- A switch that ends the connection with a request unanswered.
    idle_close = function(state, from_client)
        local request = state.shared.request
        local waiting = state.server.expect == "reply" or state.server.expect == "ports"
        if from_client or request == nil or not waiting then
            return nil
        end
        return string.format("The switch closed the connection without replying to %s (frame %d)",
                             request_name(request.code), request.frame)
    end,
}

function kxtest.dissector(tvb, pinfo, tree)
    return dissect_tcp_service(TEST, tvb, pinfo, tree)
end

----------------------------------------------------------------------------------------
-- kxflash and kxmcu: the loaders. The client sends the key string, then fields in an
-- order its earlier fields decide, then the image; the switch answers with text
-- strings, each ended by a NUL byte.
----------------------------------------------------------------------------------------

local function loader_fields(prefix)
    local fields = key_fields(prefix)
    fields.flag = ProtoField.int32(prefix .. ".flag", "Flag", base.DEC)
    fields.size = ProtoField.int32(prefix .. ".size", "Image size", base.DEC)
    fields.image = ProtoField.bytes(prefix .. ".image", "Image")
    fields.text = ProtoField.stringz(prefix .. ".text", "Text")
    fields.data = ProtoField.bytes(prefix .. ".data", "Data")
    return fields
end

-- The field the client sends next, or nil once the fields are done. A step is an item
-- {field, size, kind, label} and maybe: when(shared), times(shared) for a repeated
-- field, keep (a name under which its value is kept) and check(value) -> complaint.
local function current_step(ctx)
    local steps, dir = ctx.service.steps, ctx.dir
    dir.step, dir.done = dir.step or 1, dir.done or 0
    while dir.step <= #steps do
        local step = steps[dir.step]
        if step.when == nil or step.when(ctx.shared) then
            local times = step.times and step.times(ctx.shared) or 1
            if dir.done < times then
                return step
            end
        end
        dir.step, dir.done = dir.step + 1, 0
    end
    return nil
end

local function after_fields(ctx)
    local size = ctx.shared.size or 0
    if size > 0 then
        ctx.shared.sent = 0
        ctx.dir.expect = "image"
    else
        ctx.dir.expect, ctx.dir.reason = "extra", "after the fields"
    end
end

local field_unit = {
    size = function(ctx) return current_step(ctx)[2] end,
    what = function(ctx) return "the field " .. current_step(ctx)[4] end,
    dissect = function(ctx, offset, size, complete)
        local step = current_step(ctx)
        local item = unit_item(ctx, offset, size, step[4])
        if not complete then
            mark_truncated(ctx, item, size, step[2])
            return
        end
        add_item(item, ctx.tvb, offset, step)
        local value = size == 4 and ctx.tvb(offset, 4):int()
        if step.keep then
            ctx.shared[step.keep] = value
        end
        local complaint = step.check and step.check(value)
        if complaint then
            item:add_proto_expert_info(ctx.service.experts.unexpected, complaint)
        end
        ctx.texts[#ctx.texts + 1] = step[4] .. " " .. item_value(ctx.tvb, offset, step)
        ctx.dir.done = ctx.dir.done + 1
        if current_step(ctx) == nil then
            after_fields(ctx)
        end
    end,
}

-- The image goes by as it comes, summarized per segment, never reassembled.
local image_unit = {
    size = function(ctx, offset, available)
        return math.min(ctx.shared.size - ctx.shared.sent, available)
    end,
    what = function() return "the image" end,
    dissect = function(ctx, offset, size)
        local shared = ctx.shared
        local summary = string.format("Image bytes %d to %d of %d", shared.sent,
                                      shared.sent + size - 1, shared.size)
        local item = unit_item(ctx, offset, size, summary)
        item:add(ctx.service.fields.image, ctx.tvb(offset, size)):set_text(summary)
        shared.sent = shared.sent + size
        ctx.texts[#ctx.texts + 1] = summary
        if shared.sent >= shared.size then
            ctx.dir.expect, ctx.dir.reason = "extra", "after the image"
        end
    end,
}

local text_unit = {
    size = function(ctx, offset, available)
        local nul = ctx.tvb:raw(offset, available):find("\0", 1, true)
        return nul
    end,
    what = function(ctx, offset, available)
        return 'a text string, "' .. printable(ctx.tvb:raw(offset, available)) .. '" so far'
    end,
    dissect = function(ctx, offset, size, complete)
        local tvb = ctx.tvb
        local text = printable(tvb:raw(offset, complete and size - 1 or size))
        local item = unit_item(ctx, offset, size, '"' .. text .. '"')
        if complete then
            item:add(ctx.service.fields.text, tvb(offset, size))
        else
            mark_truncated(ctx, item, size)
        end
        ctx.texts[#ctx.texts + 1] = '"' .. text .. '"'
    end,
}

local function loader_units(key_length, builtin)
    return {
        key = key_unit(key_length, builtin, "field"),
        field = field_unit,
        image = image_unit,
        text = text_unit,
        extra = extra_unit,
    }
end

local function new_loader(proto, prefix, fields, title, port, key_length, builtin)
    return {
        proto = proto, fields = fields, experts = declare_experts(proto, prefix),
        registry = new_registry(), port = port, title = title, column = prefix:upper(),
        server_starts = "text", units = loader_units(key_length, builtin),
        -- Either side may end a connection whose image is still coming; said once.
        idle_close = function(state)
            local shared = state.shared
            if state.client.expect ~= "image" or shared.cut then
                return nil
            end
            shared.cut = true
            return string.format("The connection closed after %d of %d image bytes",
                                 shared.sent, shared.size)
        end,
    }
end

local function within(low, high, what)
    return function(value)
        if value < low or value > high then
            return string.format("%s %d is outside %d to %d", what, value, low, high)
        end
    end
end

local kxflash = Proto("kxflash", "kx switch flash loader")
local FL = loader_fields("kxflash")
FL.ethernet = ProtoField.ether("kxflash.ethernet", "Ethernet address")
FL.ip = ProtoField.ipv4("kxflash.ip", "IP address")
FL.netmask = ProtoField.ipv4("kxflash.netmask", "Netmask")
FL.extended_count = ProtoField.int32("kxflash.extended.count", "Extended values", base.DEC)
FL.extended_value = ProtoField.uint32("kxflash.extended.value", "Extended value", base.HEX_DEC)
FL.base = ProtoField.uint32("kxflash.base", "Load address", base.HEX)
register_fields(kxflash, FL)

local function has_identity(shared) return shared.flag == 1 or shared.flag == 2 end
local function has_extended(shared) return shared.flag == 2 end
local MAX_EXTENDED = 57

local FLASH = new_loader(kxflash, "kxflash", FL, "kx flash loader", 4001, 27,
                         "KX flash loader v1: images.")
FLASH.steps = {
    {FL.flag, 4, "int", "flag", keep = "flag", check = within(0, 2, "flag")},
    {FL.ethernet, 6, "ether", "ethernet", when = has_identity},
    {FL.ip, 4, "ipv4", "ip", when = has_identity},
    {FL.netmask, 4, "ipv4", "netmask", when = has_identity},
    {FL.extended_count, 4, "int", "extended values", when = has_extended, keep = "count",
     check = within(1, MAX_EXTENDED, "extended count")},
    {FL.extended_value, 4, "hex", "extended value", when = has_extended, times = function(shared)
        -- a count out of range is refused, and no values are read
        return (shared.count >= 1 and shared.count <= MAX_EXTENDED) and shared.count or 0
    end},
    {FL.base, 4, "hex", "base"},
    {FL.size, 4, "int", "size", keep = "size", check = within(1, 0x7fffffff, "size")},
}

local kxmcu = Proto("kxmcu", "kx switch microcontroller loader")
local MC = loader_fields("kxmcu")
MC.port = ProtoField.int32("kxmcu.port", "Serial port", base.DEC)
register_fields(kxmcu, MC)

local MCU_IMAGE = 65536

local MCU = new_loader(kxmcu, "kxmcu", MC, "kx microcontroller loader", 4003, 46,
                       "KX microcontroller loader v1: card 68HC908GP32")
MCU.steps = {
    {MC.flag, 4, "int", "flag", check = within(0, 0, "flag")},
    {MC.port, 4, "int", "serial port", check = within(0, 63, "serial port")},
    {MC.size, 4, "int", "size", keep = "size", check = within(MCU_IMAGE, MCU_IMAGE, "size")},
}

for _, loader in ipairs({FLASH, MCU}) do
    loader.proto.dissector = function(tvb, pinfo, tree)
        return dissect_tcp_service(loader, tvb, pinfo, tree)
    end
end

----------------------------------------------------------------------------------------
-- kxrollcall: discovery over UDP 4004. Queries and acknowledgements go to the rollcall
-- port, answers come from it; an answer carries its query's instance.
----------------------------------------------------------------------------------------

local ROLLCALL_PORT = 4004
local ROLLCALL_LENGTH = 8
local QUERY, ANSWER, ACK = 0, 1, 2
local ROLLCALL_TYPES = { [QUERY] = "Query", [ANSWER] = "Answer", [ACK] = "Acknowledgement" }
local TO_ROLLCALL_PORT = { [QUERY] = true, [ANSWER] = false, [ACK] = true }

local kxrollcall = Proto("kxrollcall", "kx switch rollcall")
local R = {
    type = ProtoField.int32("kxrollcall.type", "Type", base.DEC, ROLLCALL_TYPES),
    instance = ProtoField.int32("kxrollcall.instance", "Instance", base.DEC),
    query_in = ProtoField.framenum("kxrollcall.query_in", "Query in", base.NONE, frametype.REQUEST),
    time = ProtoField.relative_time("kxrollcall.time", "Time since query"),
    answer_in = ProtoField.framenum("kxrollcall.answer_in", "Answer in", base.NONE, frametype.RESPONSE),
    ack_in = ProtoField.framenum("kxrollcall.ack_in", "Acknowledged in", base.NONE, frametype.ACK),
    data = ProtoField.bytes("kxrollcall.data", "Data"),
}
register_fields(kxrollcall, R)
local ROLLCALL_EXPERTS = declare_experts(kxrollcall, "kxrollcall")

local rollcall_memo

local function forget_rollcalls()
    rollcall_memo = { queries = {}, answers = {}, links = {}, acks = {} }
end
forget_rollcalls()
kxrollcall.init = forget_rollcalls

-- First run of a datagram: what it answers or acknowledges, kept for later runs.
local function remember_rollcall(pinfo, kind, instance)
    local memo, here = rollcall_memo, { frame = pinfo.number, time = pinfo.rel_ts }
    local link = {}
    if kind == QUERY then
        memo.queries[instance] = here
    elseif kind == ANSWER then
        link.query = memo.queries[instance]
        memo.answers[instance .. "/" .. tostring(pinfo.src)] = here
    elseif kind == ACK then
        link.answer = memo.answers[instance .. "/" .. tostring(pinfo.dst)]
        if link.answer then
            memo.acks[link.answer.frame] = pinfo.number
        end
    end
    memo.links[pinfo.number] = link
end

local function show_rollcall_links(item, pinfo, kind)
    local link = rollcall_memo.links[pinfo.number] or {}
    if link.query then
        add_link(item, R.query_in, R.time, pinfo, link.query)
    elseif link.answer then
        add_link(item, R.answer_in, nil, pinfo, link.answer)
    elseif kind == ANSWER or kind == ACK then
        item:add_proto_expert_info(ROLLCALL_EXPERTS.unmatched,
            kind == ANSWER and "Answers no query in the capture" or "Acknowledges no answer in the capture")
    end
    if rollcall_memo.acks[pinfo.number] then
        item:add(R.ack_in, rollcall_memo.acks[pinfo.number]):set_generated()
    end
end

-- False, after marking it, for a datagram that travels the wrong way for its type.
local function check_rollcall_direction(item, pinfo, kind)
    local expected = TO_ROLLCALL_PORT[kind]
    local to_port = pinfo.dst_port == ROLLCALL_PORT
    local from_port = pinfo.src_port == ROLLCALL_PORT
    if expected == nil or not (to_port or from_port) or to_port == expected then
        return true
    end
    item:add_proto_expert_info(ROLLCALL_EXPERTS.unexpected, string.format(
        "%s %s the rollcall port: clients take only answers from it", ROLLCALL_TYPES[kind],
        expected and "sent from" or "sent to"))
    return false
end

function kxrollcall.dissector(tvb, pinfo, tree)
    local length = tvb:len()
    pinfo.cols.protocol = "KXROLLCALL"
    local item = tree:add(kxrollcall, tvb())
    if length ~= ROLLCALL_LENGTH then
        item:add_proto_expert_info(ROLLCALL_EXPERTS.unexpected, string.format(
            "%d bytes: rollcall datagrams have %d, others are ignored", length, ROLLCALL_LENGTH))
    end
    if length < ROLLCALL_LENGTH then
        pinfo.cols.info = string.format("Rollcall datagram of %d bytes", length)
        if length > 0 then
            item:add(R.data, tvb())
        end
        return length
    end
    local kind, instance = tvb(0, 4):int(), tvb(4, 4):int()
    item:add(R.type, tvb(0, 4))
    item:add(R.instance, tvb(4, 4))
    if length > ROLLCALL_LENGTH then
        item:add(R.data, tvb(ROLLCALL_LENGTH))
    end
    if ROLLCALL_TYPES[kind] == nil then
        item:add_proto_expert_info(ROLLCALL_EXPERTS.unexpected, "Unknown rollcall type " .. kind)
    end
    if check_rollcall_direction(item, pinfo, kind) then
        if not pinfo.visited then
            remember_rollcall(pinfo, kind, instance)
        end
        show_rollcall_links(item, pinfo, kind)
    end
    pinfo.cols.info = string.format("%s, instance %d", ROLLCALL_TYPES[kind] or ("type " .. kind), instance)
    return length
end

----------------------------------------------------------------------------------------
-- kxnotify: the 32-byte notification a switch sends for every selected trap.
----------------------------------------------------------------------------------------

-- TRAP_NAMES and PART_NAMES copy the library's kx_trap_names and kx_table_names (Lua cannot
-- read them); tests/wireshark/name_tables_test.cpp holds the copies equal.
local TRAP_NAMES = names_from(1, {
    "ucResetTrap", "ucFirmwareFaultTrap", "ucOvertemperatureShutdownFaultTrap",
    "slotLostCommunicationTrap", "slotReestablishCommunicationTrap", "slotChangedTrap",
    "ucDeadTrap", "fanBadTrap", "fanTrayMissingTrap", "fanTrayReinstalledTrap", "acBadTrap",
    "acGoodTrap", "dcBadTrap", "dcGoodTrap", "badCrcTrap", "invalidRouteTrap",
    "illegalSymbolTrap", "missedBeatTrap", "deadPortTrap", "portDownOnIllegalTrap",
    "portDownOnMissedBeatTrap", "portUpTrap", "receiveTimeoutTrap", "transmitTimeoutTrap",
    "portSelftestTrap", "sanFaultTrap", "serdesFaultTrap", "notInSyncTrap", "overrunTrap",
    "signalLostTrap", "wideCtlBootTrap", "portDownForLanPortCount", "noCableTrap",
})

local PART_NAMES = names_from(1, {
    "TableLength", "TrapMask", "Part", "Uc", "Linecard", "Backplane", "ChassisPrimary", "Fan",
    "PowerSupply", "Plexa", "XbarPort", "SanPort", "LanPort", "HssdcPort",
    "ShortwaveFiberPort", "WideCtl", "Voltage", "Temperature", "OperatingLed", "CoreDump",
    "Slot", "Current", "GEPort", "XPort",
})

local NOTIFY_LENGTH = 32

local kxnotify = Proto("kxnotify", "kx switch notification")
local N = {
    type = ProtoField.int32("kxnotify.type", "Trap", base.DEC, TRAP_NAMES),
    ethernet = ProtoField.ether("kxnotify.ethernet", "Ethernet address"),
    padding = ProtoField.bytes("kxnotify.padding", "Padding"),
    slot = ProtoField.int32("kxnotify.slot", "Slot", base.DEC),
    low = ProtoField.int32("kxnotify.low", "Low", base.DEC),
    high = ProtoField.int32("kxnotify.high", "High", base.DEC),
    index = ProtoField.int32("kxnotify.index", "Index", base.DEC),
    part = ProtoField.int32("kxnotify.part", "Part type", base.DEC, PART_NAMES),
    data = ProtoField.bytes("kxnotify.data", "Data"),
}
register_fields(kxnotify, N)
local NOTIFY_EXPERTS = declare_experts(kxnotify, "kxnotify")

local NOTIFY_ITEMS = {
    {N.type, 4}, {N.ethernet, 6}, {N.padding, 2}, {N.slot, 4}, {N.low, 4}, {N.high, 4},
    {N.index, 4}, {N.part, 4},
}

-- The notification as the tools print it: "trap (type) low: L high: H part index slot S".
local function notify_line(tvb)
    local kind, part = tvb(0, 4):int(), tvb(28, 4):int()
    return string.format("%s (%d) low: %d high: %d %s %d slot %d", TRAP_NAMES[kind] or "?", kind,
                         tvb(16, 4):int(), tvb(20, 4):int(), PART_NAMES[part] or "?",
                         tvb(24, 4):int(), tvb(12, 4):int())
end

function kxnotify.dissector(tvb, pinfo, tree)
    local length = tvb:len()
    pinfo.cols.protocol = "KXNOTIFY"
    local item = tree:add(kxnotify, tvb())
    local at = add_items(item, tvb, 0, length, NOTIFY_ITEMS)
    if length ~= NOTIFY_LENGTH then
        item:add_proto_expert_info(NOTIFY_EXPERTS.unexpected, string.format(
            "%d bytes: notifications have %d, others are ignored", length, NOTIFY_LENGTH))
    end
    if length > at then
        item:add(N.data, tvb(at))
    end
    if length < NOTIFY_LENGTH then
        pinfo.cols.info = string.format("Notification of %d bytes", length)
        return length
    end
    if TRAP_NAMES[tvb(0, 4):int()] == nil then
        item:add_proto_expert_info(NOTIFY_EXPERTS.unexpected, "Unknown trap type")
    end
    if PART_NAMES[tvb(28, 4):int()] == nil then
        item:add_proto_expert_info(NOTIFY_EXPERTS.unexpected, "Unknown part type")
    end
    pinfo.cols.info = notify_line(tvb)
    return length
end

-- Any 32-byte UDP datagram whose first word is a known trap type.
local function notify_heuristic(tvb, pinfo, tree)
    if tvb:len() ~= NOTIFY_LENGTH or tvb:reported_len() ~= NOTIFY_LENGTH then
        return false
    end
    if TRAP_NAMES[tvb(0, 4):int()] == nil then
        return false
    end
    kxnotify.dissector(tvb, pinfo, tree)
    return true
end

----------------------------------------------------------------------------------------
-- Connections that end inside a record: the FIN or reset usually comes in a segment of
-- its own, which no dissector of the service sees, so a post-dissector marks it.
----------------------------------------------------------------------------------------

local TCP_SERVICES = { TEST, FLASH, MCU }

local kxend = Proto("kxend", "kx connection end")

function kxend.dissector(tvb, pinfo, tree)
    if not closes_here() then
        return
    end
    local stream = field_value(tcp_stream_field)
    for _, service in ipairs(TCP_SERVICES) do
        local closings = service.registry.closings
        if closings[pinfo.number] == nil then
            closings[pinfo.number] = stream and closing_note(service, pinfo, stream) or false
        end
        local note = closings[pinfo.number]
        if note then
            local item = tree:add(service.proto, tvb(0, 0), service.title .. ", connection closed")
            item:add_proto_expert_info(service.experts.closed, note)
            pinfo.cols.protocol = service.column
            pinfo.cols.info:append(" [" .. note .. "]")
        end
    end
end

----------------------------------------------------------------------------------------
-- Registration
----------------------------------------------------------------------------------------

for _, service in ipairs(TCP_SERVICES) do
    service.proto.init = function()
        service.registry = new_registry()
    end
    DissectorTable.get("tcp.port"):add(service.port, service.proto)
end

DissectorTable.get("udp.port"):add(ROLLCALL_PORT, kxrollcall)
DissectorTable.get("udp.port"):add_for_decode_as(kxnotify)
kxnotify:register_heuristic("udp", notify_heuristic)
register_postdissector(kxend)
