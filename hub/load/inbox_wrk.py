#!/usr/bin/env python3
"""Requests a second and latency of the inbox RPC functions under wrk.

Starts its own brightfield-hub (a fresh data folder, request rates off, sessions of an hour),
signs in the sessions, fills the rooms the calls need and runs wrk for each call, then prints
one table. Needs wrk on the PATH.

  hub/load/inbox_wrk.py [--hub build/bin/brightfield-hub] [--calls send,retrieve,delete,stored]
                        [--connections 50] [--threads 4] [--seconds 10] [--sessions 50]
                        [--hub-arg=--threads=8 ...]

send: a small message to "Any" in one of 500 rooms; retrieve: the caller's listing of one of
50 rooms of 10 messages; delete: two ids not stored, in one of those rooms; stored: one client
retrieving a room of 1,000 messages (a reply lists at most 500 of them) one call after another.
"""

import argparse
import base64
import http.client
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "inbox_wrk.lua")


class Hub:
    def __init__(self, program, extra):
        self.data = tempfile.mkdtemp(prefix="inbox-wrk-")
        args = [program, "--listen", "127.0.0.1:0", "--data", self.data, "--token-lifetime", "7200",
                "--rate", "rpc=off", "--rate", "authentication=off"] + extra
        self.process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        for line in self.process.stderr:
            found = re.search(r"listening on [^:]+:(\d+)", line)
            if found:
                self.port = int(found.group(1))
                break
        else:
            raise SystemExit("the hub did not start")
        # Keep reading its log so that it never blocks on a full pipe.
        threading.Thread(target=lambda: [None for _ in self.process.stderr], daemon=True).start()

    def connection(self):
        return http.client.HTTPConnection("127.0.0.1", self.port)

    def cpu_seconds(self):
        """The hub's processor time so far, user and system."""
        with open("/proc/%d/stat" % self.process.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def stop(self):
        self.process.terminate()
        self.process.wait()
        shutil.rmtree(self.data, ignore_errors=True)


def authenticate(conn, device):
    basic = base64.b64encode(b"defaultkey:").decode()
    conn.request("POST", "/v2/account/authenticate/device?create=true", json.dumps({"id": device}),
                 {"Authorization": "Basic " + basic, "Content-Type": "application/json"})
    reply = conn.getresponse()
    body = json.loads(reply.read())
    if reply.status != 200:
        raise SystemExit("authentication failed: %s" % body)
    return body["token"]


def call(conn, token, name, payload):
    conn.request("POST", "/v2/rpc/" + name, json.dumps(json.dumps(payload)),
                 {"Authorization": "Bearer " + token, "Content-Type": "application/json"})
    reply = conn.getresponse()
    body = reply.read()
    if reply.status != 200:
        raise SystemExit("%s failed: %s" % (name, body))


def fill(hub, tokens, room, count):
    conn = hub.connection()
    for i in range(count):
        call(conn, tokens[i % len(tokens)], "send_hub_inbox",
             {"room_name": room, "recipient_id": "Any", "command": "Next", "content": {"Next": "row_%d" % i}})


def wrk(hub, tokens_file, mode, rooms, prefix, threads, connections, seconds):
    url = "http://127.0.0.1:%d" % hub.port
    cpu = hub.cpu_seconds()
    out = subprocess.run(["wrk", "-t%d" % threads, "-c%d" % connections, "-d%ds" % seconds, "--latency",
                          "-s", SCRIPT, url, "--", mode, tokens_file, str(rooms), prefix],
                         capture_output=True, text=True, check=True).stdout
    cpu = hub.cpu_seconds() - cpu
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    latency = dict(re.findall(r"^\s+(50|99)%\s+(\S+)", out, re.M))
    failures = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    errors = re.search(r"Socket errors: (.*)", out)
    calls = int(re.search(r"(\d+) requests in", out).group(1))
    return rate, latency.get("50", "?"), latency.get("99", "?"), 1e6 * cpu / max(calls, 1), \
        int(failures.group(1)) if failures else 0, errors.group(1) if errors else ""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--hub", default="build/bin/brightfield-hub")
    parser.add_argument("--calls", default="send,retrieve,delete,stored")
    parser.add_argument("--connections", type=int, default=50)
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--seconds", type=int, default=10)
    parser.add_argument("--sessions", type=int, default=50)
    parser.add_argument("--hub-arg", action="append", default=[], help="one more argument for the hub")
    args = parser.parse_args()
    if not shutil.which("wrk"):
        raise SystemExit("wrk is not installed")

    hub = Hub(args.hub, args.hub_arg)
    try:
        conn = hub.connection()
        tokens = [authenticate(conn, "inbox-wrk-device-%04d" % i) for i in range(args.sessions)]
        tokens_file = os.path.join(hub.data, "tokens.txt")
        with open(tokens_file, "w") as f:
            f.write("\n".join(tokens) + "\n")
        rows = []
        polled = False
        for name in args.calls.split(","):
            if name == "send":
                rows.append(("send_hub_inbox (500 rooms)",) +
                            wrk(hub, tokens_file, "send", 500, "send-", args.threads, args.connections,
                                args.seconds))
            elif name in ("retrieve", "delete"):
                if not polled:
                    for room in range(50):
                        fill(hub, tokens, "poll-%d" % room, 10)
                    polled = True
                rows.append(("%s_hub_inbox (10 messages)" % name,) +
                            wrk(hub, tokens_file, name, 50, "poll-", args.threads, args.connections,
                                args.seconds))
            elif name == "stored":
                fill(hub, tokens, "stored-0", 1000)
                rows.append(("retrieve, 1,000 messages, 1 client",) +
                            wrk(hub, tokens_file, "retrieve", 1, "stored-", 1, 1, args.seconds))
            else:
                raise SystemExit("unknown call " + name)
        print("%-36s %9s %9s %9s %12s %7s" % ("call", "req/s", "p50", "p99", "hub CPU/call", "non-200"))
        for title, rate, p50, p99, cpu, failures, errors in rows:
            print("%-36s %9.0f %9s %9s %10.0fus %7d %s" % (title, rate, p50, p99, cpu, failures, errors))
    finally:
        hub.stop()


if __name__ == "__main__":
    sys.exit(main())
