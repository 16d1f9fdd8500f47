# SPDX-License-Identifier: GPL-3.0-or-later
# A mail server on loopback for the notification tests (aiosmtpd): each
# message it takes is written to FOLDER as NNN.eml, its recipients first.
# Usage: smtp_receiver.py FOLDER PORT
import os
import pathlib
import signal
import sys

from aiosmtpd.controller import Controller


class Keep:
    def __init__(self, folder):
        self.folder = pathlib.Path(folder)
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        name = self.folder / f"{self.count:03d}.eml"
        partial = self.folder / f".{self.count:03d}.part"
        recipients = ",".join(envelope.rcpt_tos).encode()
        partial.write_bytes(b"RCPT: " + recipients + b"\n" + envelope.content)
        os.rename(partial, name)  # whole or not at all for the reader
        return "250 OK"


signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGINT})
controller = Controller(Keep(sys.argv[1]), hostname="127.0.0.1", port=int(sys.argv[2]))
controller.start()
print("listening", flush=True)
signal.sigwait({signal.SIGTERM, signal.SIGINT})
controller.stop()
