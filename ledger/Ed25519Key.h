// An Ed25519 key pair (or its public half) through OpenSSL 3. Keys are kept as
// PEM: the private key as PKCS#8, encrypted with AES-256-CBC under a
// passphrase when one is given; the public key as SubjectPublicKeyInfo, so
// that `openssl pkeyutl -verify -pubin -rawin` checks what sign() made.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

struct evp_pkey_st;

class Ed25519Key
{
public:
    [[nodiscard]] static std::optional<Ed25519Key> generate();
    // nullopt when the PEM is not an Ed25519 private key, or the passphrase
    // does not open it.
    [[nodiscard]] static std::optional<Ed25519Key> fromPrivatePem(
        const QByteArray &pem, const QByteArray &passphrase = {});
    [[nodiscard]] static std::optional<Ed25519Key> fromPublicPem(const QByteArray &pem);

    // Empty passphrase: unencrypted (the station key, protected by its 0600 mode).
    [[nodiscard]] QByteArray privatePem(const QByteArray &passphrase = {}) const;
    [[nodiscard]] QByteArray publicPem() const;
    // The 64-byte signature of `message`; empty without a private half.
    [[nodiscard]] QByteArray sign(const QByteArray &message) const;
    [[nodiscard]] bool verify(const QByteArray &message, const QByteArray &signature) const;
    // SHA-256 (hex) of the public key's DER form:
    // `openssl pkey -pubin -in KEY.pub -outform DER | sha256sum`.
    [[nodiscard]] QString fingerprint() const;
    [[nodiscard]] bool hasPrivate() const { return m_private; }

private:
    Ed25519Key(evp_pkey_st *key, bool isPrivate);
    std::shared_ptr<evp_pkey_st> m_key;
    bool m_private = false;
};
