#!/usr/bin/python3
"""A loopback SMTP server for the mail tests.

  smtp_server.py certs DIR
      Makes a CA, a server certificate for 127.0.0.1 signed by it, one for another host name
      signed by it, and a second CA that signed nothing (openssl, EC keys, valid two days).

  smtp_server.py serve --out DIR [--cert FILE --key FILE] [--no-starttls] [--user U --password P]
      Listens on a free port of 127.0.0.1 and prints "READY <port>". With a certificate it offers
      STARTTLS and takes AUTH and mail only after it; --no-starttls offers neither. Every mail is
      written to DIR as <n>.eml (the data as received) and <n>.json (envelope, login, TLS version).
      Stops when its standard input closes (the test process ended) or after --lifetime seconds.
"""
import argparse
import asyncio
import json
import os
import ssl
import subprocess
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

CA_CONFIG = """[req]
distinguished_name = dn
prompt = no
x509_extensions = ca
[dn]
CN = {cn}
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
"""

LEAF_CONFIG = """[req]
distinguished_name = dn
prompt = no
[dn]
CN = {cn}
[leaf]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = {san}
authorityKeyIdentifier = keyid
"""


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE, timeout=60)


def make_ca(folder, name, cn):
    config = os.path.join(folder, name + ".cnf")
    with open(config, "w") as f:
        f.write(CA_CONFIG.format(cn=cn))
    openssl("req", "-x509", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
            "-nodes", "-days", "2", "-config", config,
            "-keyout", os.path.join(folder, name + ".key"), "-out", os.path.join(folder, name + ".crt"))


def make_leaf(folder, name, ca, cn, san):
    config = os.path.join(folder, name + ".cnf")
    with open(config, "w") as f:
        f.write(LEAF_CONFIG.format(cn=cn, san=san))
    key, csr, crt = (os.path.join(folder, name + ext) for ext in (".key", ".csr", ".crt"))
    openssl("req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-config", config, "-keyout", key, "-out", csr)
    openssl("x509", "-req", "-in", csr, "-days", "2", "-CA", os.path.join(folder, ca + ".crt"),
            "-CAkey", os.path.join(folder, ca + ".key"), "-set_serial", str(os.getpid()),
            "-extfile", config, "-extensions", "leaf", "-out", crt)


def certs(folder):
    os.makedirs(folder, exist_ok=True)
    make_ca(folder, "ca", "Registry Test CA")
    make_ca(folder, "other-ca", "Unrelated Test CA")
    make_leaf(folder, "server", "ca", "127.0.0.1", "IP:127.0.0.1")
    make_leaf(folder, "wronghost", "ca", "mail.invalid", "DNS:mail.invalid")


class Recorder:
    def __init__(self, out):
        self.out = out
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        ssl_object = server.transport.get_extra_info("ssl_object")
        login = session.auth_data.login.decode() if isinstance(session.auth_data, LoginPassword) else None
        meta = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "login": login,
            "tls": ssl_object.version() if ssl_object else None,
        }
        base = os.path.join(self.out, str(self.count))
        with open(base + ".eml.tmp", "wb") as f:
            f.write(envelope.original_content)
        os.replace(base + ".eml.tmp", base + ".eml")
        with open(base + ".json.tmp", "w") as f:
            json.dump(meta, f)
        os.replace(base + ".json.tmp", base + ".json")
        return "250 OK"


def authenticator_for(user, password):
    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user
              and auth_data.password.decode() == password)
        return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)
    return authenticate


async def serve(args):
    context = None
    if not args.no_starttls:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.minimum_version = ssl.TLSVersion.TLSv1_2
        context.load_cert_chain(args.cert, args.key)
    recorder = Recorder(args.out)
    options = {"hostname": "registry-test", "timeout": 30}
    if context:
        options.update(tls_context=context, require_starttls=True)
    if args.user is not None:
        options.update(authenticator=authenticator_for(args.user, args.password),
                       auth_required=True, auth_require_tls=True)
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(recorder, **options), host="127.0.0.1", port=0)
    port = server.sockets[0].getsockname()[1]
    print("READY", port, flush=True)

    stop = loop.create_future()
    loop.add_reader(sys.stdin.fileno(), lambda: stop.done() or (
        not os.read(sys.stdin.fileno(), 4096) and stop.set_result(None)))
    try:
        await asyncio.wait_for(stop, timeout=args.lifetime)
    except asyncio.TimeoutError:
        pass
    server.close()
    await server.wait_closed()


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    c = sub.add_parser("certs")
    c.add_argument("folder")
    s = sub.add_parser("serve")
    s.add_argument("--out", required=True)
    s.add_argument("--cert")
    s.add_argument("--key")
    s.add_argument("--no-starttls", action="store_true")
    s.add_argument("--user")
    s.add_argument("--password")
    s.add_argument("--lifetime", type=float, default=120)
    args = parser.parse_args()
    if args.command == "certs":
        certs(args.folder)
    else:
        asyncio.run(serve(args))


if __name__ == "__main__":
    main()
