#!/usr/bin/python3
"""A mail server that misbehaves on purpose, for QAV's time-out tests: plain sockets on 127.0.0.1.

It listens on the port given (0 picks a free one), prints "ready <port>", and serves each
connection in one of these ways (--mode):
  silent      accepts and never says a word
  drip        sends its greeting one byte every --delay seconds, so no reply line is ever complete
              in time
  stall-data  answers like a real server up to the message's end, then never answers that
  endless     answers MAIL FROM with continuation lines ("250-...") one every --delay seconds,
              never its last line
  codeless-greeting
              greets with lines that hold no reply code ("* hello"), one every --delay seconds,
              never a reply
  codeless-ehlo
              answers EHLO with a first line ("250-...") and then lines without a reply code
              ("X-PAD"), one every --delay seconds, never its last line
  codeless-data
              answers like a real server, but sends a line without a reply code ("X-PAD") while
              the message arrives and another once it has, answers the message's end only after
              --end-delay seconds, then takes the mail: it reports "accepted" and keeps no copy
  busy        greets with "421" (too busy, try later) and closes the connection, as a real server
              does
  hang-up     greets like a real server, then closes the connection when the EHLO comes
  late        answers every step (greeting, EHLO, AUTH, each command) only after --delay seconds,
              and the message's end after --end-delay seconds, then takes the mail: it reports
              "accepted" and keeps no copy
It prints, flushed, one line for each step of a connection, so a test can time the client against
them: "connected", "data-end" (the message's closing dot has arrived) and "closed" (the client has
gone). Only "late" and "codeless-data" accept a mail. Run with /usr/bin/python3.
"""

import argparse
import socket
import sys
import threading
import time


def say(line):
    print(line, flush=True)


def read_line(conn, buffer):
    """One CRLF-terminated line from the client, or None when it has gone."""
    while b"\r\n" not in buffer[0]:
        chunk = conn.recv(65536)
        if not chunk:
            return None
        buffer[0] += chunk
    line, _, rest = buffer[0].partition(b"\r\n")
    buffer[0] = rest
    return line


def wait_until_closed(conn):
    try:
        while conn.recv(65536):
            pass
    except OSError:
        pass


def serve_commands(conn, mode, delay, end_delay):
    """A real server's dialogue, but with the misbehaviour of the mode."""
    buffer = [b""]

    def answer(reply, pause=delay):
        if mode == "late":
            time.sleep(pause)
        conn.sendall(reply)

    if mode == "codeless-greeting":
        while True:
            conn.sendall(b"* hello, this is not a mail server\r\n")
            time.sleep(delay)
    answer(b"220 qav-stalling-server ESMTP\r\n")
    while True:
        line = read_line(conn, buffer)
        if line is None:
            return
        verb = line[:4].upper()
        if verb in (b"EHLO", b"HELO") and mode == "codeless-ehlo":
            conn.sendall(b"250-qav-stalling-server\r\n")
            while True:
                conn.sendall(b"X-PAD\r\n")
                time.sleep(delay)
        elif verb in (b"EHLO", b"HELO"):
            answer(b"250-qav-stalling-server\r\n250-AUTH PLAIN\r\n250 8BITMIME\r\n")
        elif verb == b"AUTH":
            if len(line.split()) < 3:
                # No initial response: ask for it.
                answer(b"334 \r\n")
                if read_line(conn, buffer) is None:
                    return
            answer(b"235 Authentication successful\r\n")
        elif verb == b"MAIL" and mode == "endless":
            while True:
                conn.sendall(b"250-still thinking about it\r\n")
                time.sleep(delay)
        elif verb == b"DATA":
            answer(b"354 End data with <CR><LF>.<CR><LF>\r\n")
            if mode == "codeless-data":
                conn.sendall(b"X-PAD while the message comes\r\n")
            while True:
                body = read_line(conn, buffer)
                if body is None:
                    return
                if body == b".":
                    say("data-end")
                    if mode == "codeless-data":
                        conn.sendall(b"X-PAD now that it has come\r\n")
                        time.sleep(end_delay)
                        conn.sendall(b"250 queued\r\n")
                        say("accepted")
                        break
                    if mode != "late":
                        wait_until_closed(conn)
                        return
                    answer(b"250 queued\r\n", end_delay)
                    say("accepted")
                    break
        elif verb == b"QUIT":
            conn.sendall(b"221 Bye\r\n")
            return
        else:
            answer(b"250 OK\r\n")


def serve_drip(conn, delay):
    greeting = b"220 qav-stalling-server ESMTP, a server that takes its time over every byte\r\n"
    conn.settimeout(min(delay, 1.0))
    for byte in greeting:
        try:
            conn.sendall(bytes([byte]))
        except OSError:
            return
        # A byte each --delay seconds, and notice the client's leaving meanwhile.
        deadline = time.monotonic() + delay
        while time.monotonic() < deadline:
            try:
                if not conn.recv(65536):
                    return
            except socket.timeout:
                pass
            except OSError:
                return
    conn.settimeout(None)
    wait_until_closed(conn)


def serve(conn, mode, delay, end_delay):
    say("connected")
    try:
        if mode == "silent":
            wait_until_closed(conn)
        elif mode == "drip":
            serve_drip(conn, delay)
        elif mode == "busy":
            conn.sendall(b"421 qav-stalling-server too busy, try again later\r\n")
        elif mode == "hang-up":
            conn.sendall(b"220 qav-stalling-server ESMTP\r\n")
            read_line(conn, [b""])
        else:
            serve_commands(conn, mode, delay, end_delay)
    except OSError:
        pass
    finally:
        conn.close()
        say("closed")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--mode", choices=["silent", "drip", "stall-data", "endless", "codeless-greeting", "codeless-ehlo",
                                               "codeless-data", "busy", "hang-up", "late"], required=True)
    parser.add_argument("--delay", type=float, default=1.0)
    parser.add_argument("--end-delay", type=float, default=None)
    options = parser.parse_args()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", options.port))
    listener.listen(8)
    say("ready %d" % listener.getsockname()[1])
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn, options.mode, options.delay,
                                  options.delay if options.end_delay is None else options.end_delay), daemon=True).start()


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        sys.exit(0)
