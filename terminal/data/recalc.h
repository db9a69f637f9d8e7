#pragma once
// Recalculation commands of the open set: sound velocity for a set that lacks
// it, conversion of the primary value between conductivity and salinity into a
// new set, the repair of sets whose primary column was converted once too
// often, and the filling of missing derived columns after a download.
//
// The commands ask their questions through the prompt and show their progress
// on the program's progress form (ComputingProgress, terminal/data/computing.h),
// whose Cancel leaves the open set and its files as they were.
#include <string>

namespace kvdata {

// The conversions ask for their file in the main window's save dialog, which
// opens in SaveDialog.InitialDir (globals.h) and moves it to the folder of the
// file chosen.

// "Compute Sound velocity...": with a salinity or conductivity sensor and the
// records loaded, sets the sound-velocity bit and writes a new set with the
// computed sound velocity, the old .KV5 taking the name .STD in the same
// commit. Cancelled, or when the new set cannot be written, the set is as it
// was.
void ComputeSoundVelocityFile();
// Asks "Do you want to recalculate sound velocity for this STDc-file" when the
// set already has sound velocity; true without a question otherwise.
bool ConfirmRecalcSoundVelocity();
// Sound velocity of every record, then WriteMeasFile (with MainOldTo,
// WriteMeasFileMovingMain); its result. False without writing when the
// progress form's Cancel stops it or nothing could be written; the records
// are then as they were.
bool RecalcSoundVelocity(const std::string& MainOldTo = {});

// "Convert conductivity to salinity...": writes the set under a new name with
// the other primary value computed and both bits set.
void ConvertConductivityFile();
// "CORRECT WRONG SALINITY/CONDUCTIVITY DATA": undoes one conversion too many
// in the primary column and writes the set under a new name.
void CorrectWrongSalinity();
// Both write the new set with everything of the set it comes from (oxygen,
// optional channels, positions, series table, .INI: WriteMeasFileAs) and warn
// when its .INI could not be copied. They leave the open set (records,
// header, name) as it was and write nothing when they are cancelled or when
// the new set cannot be written (the user is told why).

// Fills the missing derived columns of the store in memory (after a download)
// and sets the S, C and c bits; nothing is written.
void RecalcDerivedValues(const std::string& BaseName);

// Copies a file, replacing an existing target; a failure is ignored.
void CopyFileTo(const std::string& Source, const std::string& Target);

} // namespace kvdata
