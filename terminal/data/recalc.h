#pragma once
// Recalculation commands of the open set: sound velocity for a set that lacks
// it, conversion of the primary value between conductivity and salinity into a
// new set, the repair of sets whose primary column was converted once too
// often, and the filling of missing derived columns after a download.
//
// The commands ask their questions through the prompt and report progress
// through ComputingProgress (the main window shows its small "Wait" form there).
#include <functional>
#include <string>

// The progress form of the long loops (caption "Wait", one label whose design
// text is "Computing sound velocity"): its label is set, it is shown while a
// loop runs and hidden afterwards, and processMessages lets the window repaint
// inside the loops. Every member may be left empty.
struct TComputingProgress {
    std::function<void(const std::string& label)> setLabel;
    std::function<void()> show;
    std::function<void()> hide;
    std::function<void()> processMessages;
};
extern TComputingProgress ComputingProgress;

// The folder the save dialog of the conversions opens in; a conversion sets it
// to the folder of the file chosen.
extern std::string ConvertSaveInitialDir;

// "Compute Sound velocity...": with a salinity or conductivity sensor and the
// records loaded, renames the .KV5 to .STD, sets the sound-velocity bit and
// writes a new set with the computed sound velocity.
void ComputeSoundVelocityFile();
// Asks "Do you want to recalculate sound velocity for this STDc-file" when the
// set already has sound velocity; true without a question otherwise.
bool ConfirmRecalcSoundVelocity();
// Sound velocity of every record, then WriteMeasFile; its result.
bool RecalcSoundVelocity();

// "Convert conductivity to salinity...": writes the set under a new name with
// the other primary value computed and both bits set.
void ConvertConductivityFile();
// "CORRECT WRONG SALINITY/CONDUCTIVITY DATA": undoes one conversion too many
// in the primary column and writes the set under a new name.
void CorrectWrongSalinity();

// Fills the missing derived columns of the store in memory (after a download)
// and sets the S, C and c bits; nothing is written.
void RecalcDerivedValues(const std::string& BaseName);

// Copies a file, replacing an existing target; a failure is ignored.
void CopyFileTo(const std::string& Source, const std::string& Target);
