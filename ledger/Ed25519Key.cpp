/*
 * Wraps an OpenSSL EVP_PKEY that is known to be of the Ed25519 type. A key comes from generate()
 * or from PEM text, and the loaders turn down other key types before an object is made. Signing
 * and private export need the private half, which m_private records; verifying, public export and
 * the fingerprint work with either kind. Failures come back as nullopt, an empty array or string,
 * or false.
 */
#include "ledger/Ed25519Key.h"

#include <QCryptographicHash>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace {

using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;
using DigestCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

Bio readBio(const QByteArray &bytes)
{
    // The memory BIO reads the caller's bytes in place without copying them, so `bytes` must
    // outlive the returned Bio.
    return Bio(BIO_new_mem_buf(bytes.constData(), int(bytes.size())), &BIO_free);
}

QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    // The BIO keeps ownership of `data`; the QByteArray is a copy that stays valid after the BIO
    // is freed.
    const long n = BIO_get_mem_data(bio, &data);
    return n > 0 ? QByteArray(data, qsizetype(n)) : QByteArray();
}

bool isEd25519(EVP_PKEY *key)
{
    return key && EVP_PKEY_get_id(key) == EVP_PKEY_ED25519;
}

} // namespace

// Takes over `key`: the last copy of the object frees it. Copies share one EVP_PKEY.
Ed25519Key::Ed25519Key(evp_pkey_st *key, bool isPrivate)
    : m_key(key, &EVP_PKEY_free)
    , m_private(isPrivate)
{
}

std::optional<Ed25519Key> Ed25519Key::generate()
{
    EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!key) return std::nullopt;
    return Ed25519Key(key, true);
}

std::optional<Ed25519Key> Ed25519Key::fromPrivatePem(
    const QByteArray &pem, const QByteArray &passphrase)
{
    const Bio bio = readBio(pem);
    // With no callback OpenSSL takes the last argument as the passphrase
    // string; an empty one stands for "no passphrase" and fails on an
    // encrypted key instead of asking on the terminal.
    QByteArray pass = passphrase;
    EVP_PKEY *key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, pass.data());
    // data() above detached `pass` from the caller's array, so this wipes the local copy and
    // leaves the caller's passphrase as it was.
    pass.fill('\0');
    // OpenSSL loads RSA and other keys just as readily, so the type is checked here. EVP_PKEY_free
    // accepts the null left by a failed read.
    if (!isEd25519(key)) {
        EVP_PKEY_free(key);
        return std::nullopt;
    }
    return Ed25519Key(key, true);
}

std::optional<Ed25519Key> Ed25519Key::fromPublicPem(const QByteArray &pem)
{
    const Bio bio = readBio(pem);
    EVP_PKEY *key = PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
    if (!isEd25519(key)) {
        EVP_PKEY_free(key);
        return std::nullopt;
    }
    return Ed25519Key(key, false);
}

QByteArray Ed25519Key::privatePem(const QByteArray &passphrase) const
{
    if (!m_private) return {};
    const Bio bio(BIO_new(BIO_s_mem()), &BIO_free);
    QByteArray pass = passphrase;
    // Without a passphrase no cipher is named and the key is written in the clear.
    const int ok = passphrase.isEmpty()
        ? PEM_write_bio_PrivateKey(bio.get(), m_key.get(), nullptr, nullptr, 0, nullptr, nullptr)
        : PEM_write_bio_PKCS8PrivateKey(bio.get(), m_key.get(), EVP_aes_256_cbc(), pass.data(),
            int(pass.size()), nullptr, nullptr);
    pass.fill('\0');
    return ok == 1 ? bioBytes(bio.get()) : QByteArray();
}

QByteArray Ed25519Key::publicPem() const
{
    const Bio bio(BIO_new(BIO_s_mem()), &BIO_free);
    return PEM_write_bio_PUBKEY(bio.get(), m_key.get()) == 1 ? bioBytes(bio.get()) : QByteArray();
}

QByteArray Ed25519Key::sign(const QByteArray &message) const
{
    if (!m_private) return {};
    const DigestCtx ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    QByteArray signature(64, '\0');
    // On input the room in the buffer, on output the bytes written; the array is cut to it below.
    size_t length = size_t(signature.size());
    // Ed25519 hashes inside the signature: no digest is named.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, m_key.get()) != 1
        || EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
               reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()))
            != 1)
        return {};
    signature.resize(qsizetype(length));
    return signature;
}

bool Ed25519Key::verify(const QByteArray &message, const QByteArray &signature) const
{
    const DigestCtx ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The length is tested first, so a signature that is not 64 bytes long is refused without
    // asking OpenSSL.
    return ctx && signature.size() == 64
        && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, m_key.get()) == 1
        && EVP_DigestVerify(ctx.get(),
               reinterpret_cast<const unsigned char *>(signature.constData()),
               size_t(signature.size()),
               reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()))
        == 1;
}

QString Ed25519Key::fingerprint() const
{
    unsigned char *der = nullptr;
    // With a null `der` OpenSSL allocates the buffer itself, so it is copied and then given back
    // with OPENSSL_free.
    const int n = i2d_PUBKEY(m_key.get(), &der);
    if (n <= 0) return {};
    const QByteArray bytes(reinterpret_cast<const char *>(der), n);
    OPENSSL_free(der);
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
