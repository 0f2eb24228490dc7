#!/usr/bin/python3
"""A loopback FTP server for the transfer tests, on pyftpdlib's API, with
replies a healthy server does not give:

  a store into a file whose name starts with "full" ends with 552,
  a store into a file whose name starts with "fail" ends with 451,
  a retrieval of a file whose name starts with "stall" opens the data
  channel and then sends nothing,
  the listing of a folder named "garbage" is text no listing parser reads,
  the listing of a folder named "endless" never ends (lines keep coming
  until the client goes),
  the size of a file whose name starts with "nosize" is not told,
  the size of a file whose name starts with "wrongsize" is told one byte
  more than it has,
  a login starts in the folder "/home/USER" when there is one, as on a
  server that does not keep each user in a folder of their own,
  the deletion of a file whose name starts with "slow" takes two seconds,
  with a fifth argument, the server takes stored bytes at most that fast
  (bytes per second), so that a store lasts long enough to be cut,
  with FTP_MAX_CONS_PER_IP in the environment, it refuses logins beyond that
  many at once from one address, as hosting servers do,
  with FTP_LOGIN_LOG in the environment, each login adds a line to that file,
  with FTP_NO_RENAME_OVER in the environment, a rename onto a file that
  exists is refused (553), as some servers do; a rename onto a name that
  starts with "norename" is refused always.

Usage: ftp_faults_server.py PORT FOLDER USER PASSWORD [STORE-BYTES-PER-SECOND]
"""
import logging
import os
import socket
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


class FaultyDTP(ThrottledDTPHandler):
    read_limit = 0
    write_limit = 0

    def __init__(self, sock, cmd_channel):
        # A slow store keeps little in the kernel's buffer, as a far server would.
        if self.read_limit:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16384)
        ThrottledDTPHandler.__init__(self, sock, cmd_channel)

    def close(self):
        if not self._closed and self.receive and self.file_obj is not None:
            name = os.path.basename(self.file_obj.name)
            # A store goes to ".~NAME.XXXXXX" first.
            if name.startswith(".~"):
                name = name[2:]
            if name.startswith("full"):
                self._resp = ("552 Requested file action aborted: exceeded storage allocation.", logging.debug)
            elif name.startswith("fail"):
                self._resp = ("451 Requested action aborted: local error in processing.", logging.debug)
        ThrottledDTPHandler.close(self)


class EndlessListing:
    """A listing that never ends: a thousand lines at each call."""

    def __init__(self):
        self.n = 0

    def more(self):
        lines = []
        for _ in range(1000):
            lines.append("-rw-r--r--   1 www      www            12 Dec 12 18:13 e%09d.txt\r\n" % self.n)
            self.n += 1
        return "".join(lines).encode()


class FaultyHandler(FTPHandler):
    dtp_handler = FaultyDTP

    def on_login(self, username):
        log = os.environ.get("FTP_LOGIN_LOG")
        if log:
            with open(log, "a") as f:
                f.write(username + "\n")
        home = "/home/" + username
        if os.path.isdir(self.fs.ftp2fs(home)):
            self.fs.cwd = home

    def ftp_LIST(self, path):
        if os.path.basename(path.rstrip("/")) == "garbage":
            self.push_dtp_data(b"this is not a folder listing\r\n", cmd="LIST")
            return path
        if os.path.basename(path.rstrip("/")) == "endless":
            self.push_dtp_data(EndlessListing(), isproducer=True, cmd="LIST")
            return path
        return FTPHandler.ftp_LIST(self, path)

    def ftp_SIZE(self, path):
        if os.path.basename(path).startswith("nosize"):
            self.respond("502 Command not implemented.")
            return None
        if os.path.basename(path).startswith("wrongsize") and os.path.isfile(path):
            self.respond("213 %d" % (os.path.getsize(path) + 1))
            return None
        return FTPHandler.ftp_SIZE(self, path)

    def ftp_DELE(self, path):
        if os.path.basename(path).startswith("slow"):
            time.sleep(2)
        return FTPHandler.ftp_DELE(self, path)

    def ftp_RNTO(self, path):
        if os.environ.get("FTP_NO_RENAME_OVER") and (
                os.path.exists(path) or os.path.basename(path).startswith("norename")):
            self._rnfr = None
            self.respond("553 Rename refused: the target exists.")
            return None
        return FTPHandler.ftp_RNTO(self, path)

    def ftp_RETR(self, file):
        if os.path.basename(file).startswith("stall"):
            # The data connection is made but nothing ever comes over it.
            self.respond("150 File status okay. About to open data connection.")
            return None
        return FTPHandler.ftp_RETR(self, file)


def main():
    port, folder, user, password = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    if len(sys.argv) > 5:
        FaultyDTP.read_limit = int(sys.argv[5])
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, folder, perm="elradfmwMT")
    FaultyHandler.authorizer = authorizer
    logging.basicConfig(level=logging.WARNING)
    server = FTPServer(("127.0.0.1", port), FaultyHandler)
    server.max_cons_per_ip = int(os.environ.get("FTP_MAX_CONS_PER_IP", "0"))
    server.serve_forever()


if __name__ == "__main__":
    main()
