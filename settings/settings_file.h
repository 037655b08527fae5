// The settings file (kSettingsFile in install_folder.h): one line of 18
// numbers shared by the settings dialog and the renderers. Its fields come
// from the table in settings/settings_table.h. Portable: parses and writes
// bytes in memory only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "settings/settings_table.h"

namespace kivo::settings {

// The one line of the file: 18 fields, shortest decimal form, commas, CR LF.
// A colour's top byte is not stored.
std::string WriteSettings(const SettingsRecord& record);

enum class LoadStatus {
    Ok,            // all 18 fields read and every apply step taken
    TooFewFields,  // end of data before the 18th field: nothing applied
    BadField,      // a step failed: steps before it applied, it and later not
};

struct LoadResult {
    LoadStatus status = LoadStatus::Ok;
    // Values as the dialog shows them after its load: the file's values for
    // the steps before the failure, design-time values from there on.
    SettingsRecord record;
    int appliedSteps = 0;  // how many apply steps took the file's value
    // 0-based file field that failed, or -1 when Ok. TooFewFields: the first
    // missing field. A colour whose combined value is out of the 32-bit range:
    // its red field.
    int failedField = -1;
    std::string why;  // human-readable reason, empty when Ok
};

// Reads the fields and converts them exactly as the dialog does when it
// applies them, stopping at the first field that fails to convert or that
// its control would reject. Used by the dialog and by the renderer.
//
// What the reader accepts:
// - Fields are separated by a comma or a line end (CR, LF or CR LF), so the
//   record may span lines; spaces and tabs before a field are skipped.
// - An unquoted field runs to the next separator; spaces and tabs after it
//   are trimmed. It is a number if it reads as: optional sign, digits with an
//   optional "." and fraction (digits on at least one side), optional
//   exponent ("e" or "E", optional sign, digits). Anything else, including
//   blanks inside it, a decimal comma or hex, is text.
// - A field starting with a double quote is the text up to the next double
//   quote (which may lie on a later line, or be missing: then up to the end
//   of the data); anything after the closing quote up to the next separator
//   is skipped. "" is text, not an empty field.
// - A separator right after another (or at the start) is an empty field.
// - The 18th field may end at the end of the data without a separator. A
//   field counts only if something other than blanks was read for it: data
//   ending right after a separator, or in blanks, ends before that field.
// - Whatever follows the 18th field is ignored.
//
// Conversion: an empty field is 0; text converts like the number it reads as
// once its surrounding blanks are dropped, and otherwise fails. Numbers are
// taken exactly as written (decimal, no binary rounding) and rounded to an
// integer with halves going to the even neighbour; a colour is
// red + 256 * green + 65536 * blue computed exactly before that rounding.
// Exponents beyond +/-10^15 are not converted (the field fails).
// Cost is linear in the size of the data.
LoadResult ReadSettings(std::string_view bytes);

// What the reader gets of a file that goes on past the bytes read of it
// (`head`): everything up to and including the last comma or line end, so no
// field is cut in two. A file whose first 18 fields end in `head`, each with
// its separator, so reads as it would whole; one whose 18th field does not
// has too few fields, never a value from a field cut short.
std::string_view WholeFieldsOf(std::string_view head);

// The most of the file that any program reads. A real settings file is 46
// bytes and its reader needs only the first 18 fields; any user may write
// this file, so its size decides nothing about the memory or time a read
// takes.
constexpr size_t kSettingsReadBytes = 4096;

// The one reading rule of every program: given the first bytes of the file
// (up to kSettingsReadBytes + 1 of them; more are cut), what the reader gets.
// A file of at most kSettingsReadBytes is read whole; of a longer one, the
// whole fields within its first kSettingsReadBytes (WholeFieldsOf).
std::string_view KeptSettingsBytes(std::string_view firstBytes);

}  // namespace kivo::settings
