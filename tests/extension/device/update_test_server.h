#pragma once
// A local HTTPS server for the software update tests: a certificate authority
// made for the test run, a server certificate for 127.0.0.1 signed by it, and
// Python's http.server behind TLS serving a folder (fixtures/update_server.py).
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/settings.h"
#include "support/script_server.h"
#include "support/temp_dir.h"

namespace kvtest {

// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
inline std::string sha256Hex(const std::string& bytes)
{
    unsigned char md[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), md);
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : md) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

class TestCertificates {
public:
    explicit TestCertificates(const std::filesystem::path& folder)
        : caFile_(folder / "ca.pem"), certFile_(folder / "server.pem"), keyFile_(folder / "server.key")
    {
        EVP_PKEY* caKey = EVP_EC_gen("P-256");
        EVP_PKEY* serverKey = EVP_EC_gen("P-256");
        X509* ca = make(caKey, caKey, nullptr, "KV test authority", true);
        X509* server = make(serverKey, caKey, ca, "127.0.0.1", false);
        writePem(caFile_, [&](FILE* f) { return PEM_write_X509(f, ca); });
        writePem(certFile_, [&](FILE* f) { return PEM_write_X509(f, server); });
        writePem(keyFile_, [&](FILE* f) {
            return PEM_write_PrivateKey(f, serverKey, nullptr, nullptr, 0, nullptr, nullptr);
        });
        X509_free(server);
        X509_free(ca);
        EVP_PKEY_free(serverKey);
        EVP_PKEY_free(caKey);
    }

    std::string ca() const { return caFile_.string(); }
    std::string cert() const { return certFile_.string(); }
    std::string key() const { return keyFile_.string(); }

private:
    static X509* make(EVP_PKEY* key, EVP_PKEY* signer, X509* issuer, const char* cn, bool authority)
    {
        static long serial = 1;
        X509* x = X509_new();
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
        X509_gmtime_adj(X509_getm_notBefore(x), -3600);
        X509_gmtime_adj(X509_getm_notAfter(x), 86400);
        X509_set_pubkey(x, key);
        X509_NAME* name = X509_get_subject_name(x);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
        X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, issuer ? issuer : x, x, nullptr, nullptr, 0);
        const auto add = [&](int nid, const char* value) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            if (!ext)
                throw std::runtime_error("certificate extension");
            X509_add_ext(x, ext, -1);
            X509_EXTENSION_free(ext);
        };
        add(NID_subject_key_identifier, "hash");
        if (authority) {
            add(NID_basic_constraints, "critical,CA:TRUE");
            add(NID_key_usage, "critical,keyCertSign,cRLSign");
        } else {
            add(NID_basic_constraints, "critical,CA:FALSE");
            add(NID_key_usage, "critical,digitalSignature");
            add(NID_ext_key_usage, "serverAuth");
            add(NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
            add(NID_authority_key_identifier, "keyid");
        }
        if (X509_sign(x, signer, EVP_sha256()) == 0)
            throw std::runtime_error("certificate signature");
        return x;
    }

    template <class Write>
    static void writePem(const std::filesystem::path& p, Write write)
    {
        FILE* f = std::fopen(p.c_str(), "w");
        if (!f || !write(f))
            throw std::runtime_error("cannot write " + p.string());
        std::fclose(f);
    }

    std::filesystem::path caFile_, certFile_, keyFile_;
};

// The server process; stopped when the object goes.
class HttpsFolderServer {
public:
    HttpsFolderServer(const std::filesystem::path& root, const TestCertificates& certs,
                      const std::filesystem::path& log)
        : server_({"/usr/bin/python3", (sourceDir() / "tests/extension/device/fixtures/update_server.py").string(),
                   root.string(), certs.cert(), certs.key(), log.string()})
    {
    }

    int port() const { return server_.port(); }
    std::string host() const { return "127.0.0.1:" + std::to_string(port()); }

private:
    ScriptServer server_;
};

// Makes `host` the update server of the settings, trusting the authority
// in the file `ca`.
inline void useUpdateServer(const std::string& host, const std::string& ca)
{
    platform::Registry reg;
    if (!reg.openKey("\\Software\\QRX\\RaVezed\\SoftwareUpdate", true))
        throw std::runtime_error("settings not writable");
    reg.writeString("UpdateServer", host);
    reg.writeString("CaBundle", ca);
    reg.flush();
}

// Takes the update server and its authority out of the settings again, so
// that later tests meet the settings a program starts with.
inline void forgetUpdateServer()
{
    platform::Registry reg;
    if (!reg.openKey("\\Software\\QRX\\RaVezed\\SoftwareUpdate", true))
        return;
    reg.deleteValue("UpdateServer");
    reg.deleteValue("CaBundle");
    reg.flush();
}

// A local HTTPS software update server: the server with its certificates
// and the /software/ folder it serves (with an empty notes/ below it). The
// settings that made it the update server go with it.
class SoftwareUpdateServer {
public:
    SoftwareUpdateServer()
        : dir_("update-https"), certs_(dir_.path()), server_(dir_.path() / "www", certs_, dir_.path() / "requests.log")
    {
        std::filesystem::create_directories(www() / "notes");
    }
    ~SoftwareUpdateServer() { forgetUpdateServer(); }
    SoftwareUpdateServer(const SoftwareUpdateServer&) = delete;
    SoftwareUpdateServer& operator=(const SoftwareUpdateServer&) = delete;

    // Makes this the update server of the settings.
    void use() const
    {
        useUpdateServer(server_.host(), certs_.ca());
    }
    std::filesystem::path www() const { return dir_.path() / "www/software"; }
    std::string base() const { return "https://" + server_.host() + "/software/"; }
    void serve(const std::string& name, const std::string& bytes) const { writeFileBytes(www() / name, bytes); }
    std::string requests() const { return readFileBytes(dir_.path() / "requests.log"); }
    std::string host() const { return server_.host(); }
    std::string ca() const { return certs_.ca(); }
    const std::filesystem::path& folder() const { return dir_.path(); }

private:
    TempDir dir_;
    TestCertificates certs_;
    HttpsFolderServer server_;
};

// A local HTTPS firmware channel: the server with its certificates, the
// channel folder it serves, and the settings that make it the update server
// (which go with it).
class FirmwareChannel {
public:
    FirmwareChannel()
        : dir_("firmware-https"), certs_(dir_.path()), server_(dir_.path() / "www", certs_, dir_.path() / "requests.log")
    {
    }
    ~FirmwareChannel() { forgetUpdateServer(); }
    FirmwareChannel(const FirmwareChannel&) = delete;
    FirmwareChannel& operator=(const FirmwareChannel&) = delete;

    // Makes this the update server of the settings, with an empty channel folder.
    void use() const
    {
        useUpdateServer(server_.host(), certs_.ca());
        std::filesystem::remove_all(channel());
        std::filesystem::create_directories(channel());
    }
    std::filesystem::path channel() const { return dir_.path() / "www/software/firmware/rta370_mevo410/hw_3-1-2"; }
    void serve(const std::string& name, const std::string& bytes) const { writeFileBytes(channel() / name, bytes); }
    std::string requests() const { return readFileBytes(dir_.path() / "requests.log"); }
    std::string host() const { return server_.host(); }

private:
    TempDir dir_;
    TestCertificates certs_;
    HttpsFolderServer server_;
};

} // namespace kvtest
