"""A real SMTP server for the mail tests (Debian's python3-aiosmtpd).

Usage: smtp_server.py PORT MAIL_FOLDER [--user U --password P] [--cert C --key K]
                      [--exclude MECHANISM]
Each message received is written to MAIL_FOLDER as N.eml (the data as it
came) with N.env beside it (one "from:", "to:", "tls:" and "login:" line each).
With a user the server requires authentication (PLAIN and LOGIN, less the one
excluded); with a certificate and key it offers STARTTLS and takes AUTH only
after it. PORT 0 takes a port the kernel hands out. Prints "listens on port
N" with the port bound when it accepts connections; stops on SIGTERM.
"""
import argparse
import os
import signal
import ssl
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

# The LOGIN challenges most mail hosts send (the library's own differ).
SMTP.AuthLoginUsernameChallenge = "Username:"
SMTP.AuthLoginPasswordChallenge = "Password:"

parser = argparse.ArgumentParser()
parser.add_argument("port", type=int)
parser.add_argument("folder")
parser.add_argument("--user")
parser.add_argument("--password", default="")
parser.add_argument("--cert")
parser.add_argument("--key")
parser.add_argument("--exclude")
args = parser.parse_args()
port = args.port
folder = args.folder
user = args.user.encode() if args.user else None
password = args.password.encode()
cert = args.cert
key = args.key
count = 0
lock = threading.Lock()


class Store:
    async def handle_DATA(self, server, session, envelope):
        global count
        with lock:
            count += 1
            n = count
        login = ""
        if isinstance(session.auth_data, LoginPassword):
            login = session.auth_data.login.decode()
        with open(os.path.join(folder, "%d.eml.part" % n), "wb") as f:
            f.write(envelope.original_content)
        with open(os.path.join(folder, "%d.env" % n), "w") as f:
            f.write("from: %s\n" % envelope.mail_from)
            for to in envelope.rcpt_tos:
                f.write("to: %s\n" % to)
            f.write("tls: %d\n" % (1 if session.ssl else 0))
            f.write("login: %s\n" % login)
        os.rename(os.path.join(folder, "%d.eml.part" % n), os.path.join(folder, "%d.eml" % n))
        return "250 OK"


def check(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login == user and auth_data.password == password
    return AuthResult(success=ok, auth_data=auth_data if ok else None)


options = {}
if user is not None:
    options.update(authenticator=check, auth_required=True, auth_require_tls=cert is not None)
    if args.exclude:
        options.update(auth_exclude_mechanism=[args.exclude])
if cert is not None:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    options.update(tls_context=context, require_starttls=True)

class BoundPortController(Controller):
    # The library checks the server by connecting to its port: with port 0
    # that is the port the kernel bound, known only once the server exists.
    def _trigger_server(self):
        self.port = self.server.sockets[0].getsockname()[1]
        super()._trigger_server()


controller = BoundPortController(Store(), hostname="127.0.0.1", port=port, **options)
controller.start()
print("listens on port %d" % controller.port, flush=True)
stop = threading.Event()
signal.signal(signal.SIGTERM, lambda *_: stop.set())
stop.wait()
controller.stop()
