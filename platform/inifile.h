#pragma once
// The settings file of a measurement set (its .INI): an ini file with CR LF
// line ends and Windows-1252 text on disk, sections and keys matched without
// regard to letter case, Booleans stored as 1 and 0.
//
// The file is read once when the object is made; writes change the text in
// memory, and UpdateFile puts it on disk through a temporary file in the same
// folder and a rename, so a failed write leaves the old file as it was. With
// the folder locked against the other programs of this computer
// (platform/file_system.h), UpdateFile reads the file again and makes this
// object's writes over what it holds then, so two programs saving one file
// at once keep each other's keys, and a rename that a stick's file system
// does in two steps is never read half way. Lines
// the writes do not touch keep their bytes (comments, spacing, line ends,
// unknown sections). A file reads the same whatever its line ends, and with
// or without a byte order mark in front (platform/lines.h); the lines the
// writes add end with CR LF, and a rewritten file has no mark. Strings are
// UTF-8 in memory.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class IniFile {
public:
    explicit IniFile(std::string fileName);

    const std::string& FileName() const { return fileName_; }
    // False when the file exists but could not be read; the reason is in
    // LastError() and UpdateFile refuses to replace it.
    bool Loaded() const { return loadOk_; }
    const std::string& LastError() const { return error_; }

    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    std::vector<std::string> ReadSections() const;
    std::vector<std::string> ReadSection(const std::string& section) const;  // key names

    // The value trimmed of blanks at both ends; Default when the key is missing.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& Default) const;
    // Decimal, or hexadecimal after "0x" or "$"; Default when not a number.
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t Default) const;
    // A number other than 0 is true; Default when missing or not a number.
    bool ReadBool(const std::string& section, const std::string& key, bool Default) const;
    // "." or "," as the decimal separator; Default when missing or not a number.
    double ReadFloat(const std::string& section, const std::string& key, double Default) const;

    // Line breaks in a value become blanks, so a value never adds lines.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int32_t value);
    void WriteBool(const std::string& section, const std::string& key, bool value);  // 1 / 0
    void WriteFloat(const std::string& section, const std::string& key, double value);  // 15 digits, "."

    void DeleteKey(const std::string& section, const std::string& key);
    void EraseSection(const std::string& section);

    bool Modified() const { return modified_; }
    // The file's bytes as UpdateFile writes them, for a writer that puts
    // them on disk together with other files.
    std::string Text() const;
    // Writes the changed text to disk (nothing to do when unchanged). False,
    // with LastError() set and the old file untouched, when it fails.
    bool UpdateFile();

private:
    struct Line {
        std::string text;  // bytes as on disk, without the line end
        std::string eol;   // its line end as on disk (platform/lines.h); "" for a last line without one
    };
    // One write that changed the text, made again over the file as it is
    // when it is written.
    struct Edit {
        enum { Write, Delete, Erase } kind;
        std::string section, key, value;
    };
    // The file's bytes (empty when there is none); false with *err, the
    // error number, when it exists but cannot be read.
    bool readFile(std::string& bytes, int* err) const;
    void setText(const std::string& bytes);
    void writeString(const std::string& section, const std::string& key, const std::string& value);
    int findSection(const std::string& section) const;      // header line index or -1
    int sectionEnd(int header) const;                        // index after the section's lines
    int findKey(int header, const std::string& key) const;  // line index or -1
    const Line* findValueLine(const std::string& section, const std::string& key) const;

    std::string fileName_;
    std::vector<Line> lines_;
    std::string loaded_;         // the bytes the lines were read from
    std::vector<Edit> edits_;    // the writes since, in order
    bool replaying_ = false;     // the writes are made again: not noted
    bool loadOk_ = true;
    bool modified_ = false;
    std::string error_;
};

// Shortest text of at most 15 significant digits with "." as the decimal
// separator and an exponent written as E followed by its digits (1E20, 1.5E-5).
std::string FloatToText15(double value);

// Converts text with "." or "," as the decimal separator (one of them, blanks
// around allowed, optional sign and exponent). False when it is not a number.
bool TextToFloatEither(const std::string& text, double& value);

} // namespace platform
