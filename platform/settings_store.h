#pragma once
/*
 * The settings store's operations as a table of plain C functions, so that a
 * program can hand its store to a library that carries its own copy of the
 * settings code (the extension library): the library's `platform::Registry`
 * then reads and writes through the program's store, and the process has one
 * store, one state and one writer of the files (platform/settings.h).
 *
 * Hives are 0 (the current user) and 1 (the machine). Key paths are absolute
 * below the hive, components joined by "\" ("Software\QRX\RaVezed\Comm").
 * Texts handed back go to `take` with their length (a binary value or a
 * string may hold zero bytes); names and paths are zero-terminated UTF-8.
 * Every function may be called from any thread, as the store itself.
 */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*KvSettingsTake)(void* context, const char* bytes, size_t length);

typedef struct KvSettingsStore {
    uint32_t size; /* sizeof(KvSettingsStore) as its maker compiled it */

    /* 0: no key of the store can be there (the path is not below Software\QRX);
     * 1: the key does not exist (yet); 2: it exists. */
    int32_t (*keyState)(int32_t hive, const char* path);
    /* Registry::keyExists and Registry::keyWritable. */
    int32_t (*keyExists)(int32_t hive, const char* path);
    int32_t (*keyWritable)(int32_t hive, const char* path);
    /* The kind of the value `name` of the key (platform::ValueKind: 0 none,
     * 1 integer, 2 string, 3 binary); an integer in `integer`, the bytes of a
     * string or binary value to `take`. */
    int32_t (*readValue)(int32_t hive, const char* path, const char* name, int32_t* integer, KvSettingsTake take,
                         void* context);
    /* Each name of the key's values (values != 0) or subkeys (values == 0) to `take`. */
    void (*names)(int32_t hive, const char* path, int32_t values, KvSettingsTake take, void* context);
    /* Writes a value of `kind` (1 integer, 2 string, 3 binary): `integer`, or
     * `length` bytes at `bytes`. */
    void (*writeValue)(int32_t hive, const char* path, const char* name, int32_t kind, int32_t integer,
                       const char* bytes, size_t length);
    int32_t (*deleteValue)(int32_t hive, const char* path, const char* name);
    int32_t (*deleteKey)(int32_t hive, const char* path);
    /* Writes every changed settings file; 0 when one could not be written. */
    int32_t (*flush)(void);
    /* The user's or the machine's settings file (for messages and tests). */
    void (*filePath)(int32_t hive, KvSettingsTake take, void* context);
} KvSettingsStore;

#ifdef __cplusplus
}
#endif
