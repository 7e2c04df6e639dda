#!/bin/sh
# Makes a throw-away CA and a certificate for 127.0.0.1 signed by it, plus an
# unrelated CA, in the folder given. Valid for one day; nothing is committed.
set -e
cd "$1"
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$1" 2>/dev/null; }
key ca.key
openssl req -x509 -new -key ca.key -out ca.pem -days 1 -subj "/CN=Halvenmoor Test CA" 2>/dev/null
key other-ca.key
openssl req -x509 -new -key other-ca.key -out other-ca.pem -days 1 -subj "/CN=Other CA" 2>/dev/null
key server.key
openssl req -new -key server.key -out server.csr -subj "/CN=127.0.0.1" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' > san.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem \
  -days 1 -extfile san.ext 2>/dev/null
