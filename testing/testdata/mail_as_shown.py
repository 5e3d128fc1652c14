"""What a mail program shows of a mail (Python's own email package, nothing
of this project): its headers decoded and its text parts decoded by the
character sets they declare.

Usage: mail_as_shown.py FILE
Prints one line per item, each value as a JSON string (UTF-8, a character
that cannot be shown as U+FFFD): "mime-version=", "subject=", "from=" (the
display name), "to=" (the display name, one line per address), "plain=" and
"html=" (the text and HTML bodies, line ends as LF).
"""
import email
import email.policy
import json
import sys


def show(key, value):
    text = json.dumps(value if value is not None else "", ensure_ascii=False)
    sys.stdout.buffer.write((key + "=" + text + "\n").encode("utf-8", "replace"))


with open(sys.argv[1], "rb") as f:
    message = email.message_from_bytes(f.read(), policy=email.policy.default)
show("mime-version", message["MIME-Version"])
show("subject", message["Subject"])
sender = message["From"]
show("from", sender.addresses[0].display_name if sender is not None and sender.addresses else "")
to = message["To"]
for address in (to.addresses if to is not None else ()):
    show("to", address.display_name)
for kind in ("plain", "html"):
    part = message.get_body(preferencelist=(kind,))
    show(kind, part.get_content().replace("\r\n", "\n") if part is not None else "")
