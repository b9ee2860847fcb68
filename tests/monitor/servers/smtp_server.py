#!/usr/bin/python3
# A throwaway SMTP server on loopback for the mail channel's tests:
# smtp_server.py HOST PORT CERT KEY USER PASSWORD MAILDIR [refuse]
# STARTTLS is required before anything else, then AUTH LOGIN/PLAIN with the
# given user. Each accepted mail is written to MAILDIR as N.eml. With
# "refuse" every mail is refused after DATA (554). Prints "ready" once it
# listens; stops when stdin closes.
import os
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

host, port, cert, key, user, password, maildir = sys.argv[1:8]
refuse = len(sys.argv) > 8 and sys.argv[8] == "refuse"


class Handler:
    count = 0

    async def handle_DATA(self, server, session, envelope):
        if refuse:
            return "554 5.7.1 refused by this test server"
        Handler.count += 1
        with open(os.path.join(maildir, "%d.eml" % Handler.count), "wb") as f:
            f.write(("X-Rcpt: %s\r\nX-Auth: %s\r\n" % (",".join(envelope.rcpt_tos),
                     session.authenticated)).encode())
            f.write(envelope.original_content)
        return "250 OK"


def authenticator(server, session, envelope, mechanism, data):
    ok = isinstance(data, LoginPassword) and data.login == user.encode() \
        and data.password == password.encode()
    return AuthResult(success=ok)


context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(cert, key)


class TlsController(Controller):
    # The readiness probe of Controller speaks plain SMTP; STARTTLS is
    # required, so the probe only waits for the greeting.
    def _trigger_server(self):
        import socket
        with socket.create_connection((self.hostname, self.port), timeout=5) as s:
            s.recv(1024)


controller = TlsController(Handler(), hostname=host, port=int(port), tls_context=context,
                           require_starttls=True, auth_required=True,
                           authenticator=authenticator, auth_require_tls=True)
controller.start()
print("ready", flush=True)
sys.stdin.read()
controller.stop()
