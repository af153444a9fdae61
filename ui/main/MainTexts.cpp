/*
 * Holds the English source texts of the main window in four lists (the main texts, the tag hints
 * for the output name, a link list and the overwrite dialog's texts), each a function-local static
 * QStringList built on the first call and returned by reference for the rest of the run.
 * WithMnemonic turns a text into a Qt label with an access key. The lists are data only: no
 * function here looks up, formats or translates an entry.
 */
#include "ui/main/MainTexts.h"

#include "core/settings/OptionTable.h"

// C++ initialises the static once, on the first call, also when calls come from several threads;
// each later call returns the same list, so a caller may keep the reference.
const QStringList& MainTsTexts() {
  // Each element is one text: adjacent literals inside one QStringLiteral, as in the "Only enlarge
  // images..." entry, join into one text at compile time, not two entries. The quality refusal is
  // read from the option table's row as Latin-1, so changing that row changes this entry as well.
  // Singular and plural pairs appear in both orders ("%d image processed in %s." before its
  // plural, while the skipped pair puts the plural first), so no rule of position ties a plural to
  // its singular.
  static const QStringList texts = {
      QStringLiteral("byte"),
      QStringLiteral("KB"),
      QStringLiteral("MB"),
      QStringLiteral("GB"),
      QStringLiteral("TB"),
      QStringLiteral("%s - %d image"),
      QStringLiteral("%s - %d images"),
      QStringLiteral("Please select the destination folder:"),
      QStringLiteral("Please enter a valid resolution."),
      // The refusal names the quality's range: its row holds the text.
      QString::fromLatin1(OptionInfo(opQuality).Refusal),
      QStringLiteral("The specified folder does not exist. Do you want to create it?"),
      QStringLiteral("The folder could not be created. Please make sure the path is valid."),
      QStringLiteral("%d image processed in %s."),
      QStringLiteral("%d images processed in %s."),
      QStringLiteral("Space saved: %s (-%f%%)"),
      QStringLiteral("Space gained: %s (+%f%%)"),
      QStringLiteral("Close"),
      QStringLiteral("<Desktop Resolution>"),
      QStringLiteral("<Original Resolution>"),
      QStringLiteral("Less..."),
      QStringLiteral("More..."),
      QStringLiteral("JPEG Quality"),
      QStringLiteral("Processing %s..."),
      QStringLiteral("This profile does already exist. Do you want to overwrite it?"),
      QStringLiteral("--- Processing ---"),
      QStringLiteral("Saved as \"%s\""),
      QStringLiteral("Copied \"%s\" to \"%s\""),
      QStringLiteral("Error copying \"%s\" to \"%s\": %s"),
      QStringLiteral("Moved \"%s\" to \"%s\""),
      QStringLiteral("Error moving \"%s\" to \"%s\": %s"),
      QStringLiteral("Processing \"%s\"..."),
      QStringLiteral("Resizing \"%s\" from %dx%d to %dx%d"),
      QStringLiteral("<Same Folder as Original>"),
      QStringLiteral("Browse"),
      QStringLiteral("Change Language..."),
      QStringLiteral("About..."),
      QStringLiteral("Image Files"),
      QStringLiteral("Do you really want to cancel the process?"),
      QStringLiteral("Please specify a different destination than the original folder."),
      QStringLiteral("There were errors, check details for more information."),
      QStringLiteral("\"%s\" already exists, overwriting."),
      QStringLiteral("The file \"%s\" does already exist. Do you want to overwrite it?"),
      QStringLiteral("\"%s\" already exists, user selected to overwrite the file."),
      QStringLiteral("\"%s\" already exists, user selected to skip the file."),
      QStringLiteral("A new version is available. Do you want to visit the website?"),
      QStringLiteral("Your version is up to date."),
      QStringLiteral("Error loading \"%s\", skipped"),
      QStringLiteral("Processing Images - %d%%"),
      QStringLiteral("Camera raw image files"),
      QStringLiteral("All supported image files"),
      QStringLiteral("Estimated remaining time: %s"),
      QStringLiteral("hours"),
      QStringLiteral("hour"),
      QStringLiteral("minutes"),
      QStringLiteral("minute"),
      QStringLiteral("seconds"),
      QStringLiteral("second"),
      QStringLiteral("Using watermark file \"%s\""),
      QStringLiteral("Watermark file \"%s\" not found"),
      QStringLiteral("The filename may not contain any of the following characters:"),
      QStringLiteral("No images to process."),
      QStringLiteral("Specify a valid mask for the output filename."),
      QStringLiteral("Wildcard (one field empty) can only be used in combination with \"%s\"."),
      QStringLiteral("\"%s\" already exists, user selected to overwrite the file and all following."),
      QStringLiteral("\"%s\" already exists, user selected to skip the file and all following."),
      QStringLiteral("\"%s\" already exists, skipping."),
      QStringLiteral("<Desktop>"),
      QStringLiteral("Invalid parameter or value:"),
      QStringLiteral("Filelist not found \"%s\""),
      QStringLiteral("Watermark file not found: \"%s\""),
      QStringLiteral("The current settings are pointless as no modification will be done to the images."),
      QStringLiteral("Nothing to do, file \"%s\" skipped"),
      QStringLiteral("Auto enhance"),
      QStringLiteral("The current action (%s) will permanently modify all selected image files. There is no way to undo this operation."),
      QStringLiteral("Are you sure you want to continue?"),
      QStringLiteral("Copy"),
      QStringLiteral("Please review the watermark settings"),
      QStringLiteral("Watermark file not found. Please specify a valid image file."),
      QStringLiteral("%d images processed (%d skipped) in %s."),
      QStringLiteral("%d image processed (%d skipped) in %s."),
      QStringLiteral("Operation cancelled by user"),
      QStringLiteral("\"%s\" already exists, user selected to rename the new file."),
      QStringLiteral("\"%s\" already exists, user selected to rename the new file and all following."),
      QStringLiteral("\"%s\" already exists, changing output filename."),
      QStringLiteral("Using watermark text"),
      QStringLiteral("Output path \"%s\" could not be created."),
      QStringLiteral("Profiles copied to \"%s\""),
      QStringLiteral("Unable to copy profiles to \"%s\""),
      QStringLiteral("User profiles synchronized"),
      QStringLiteral("Synchronizing user profiles to \"%s\" failed"),
      QStringLiteral("&Other..."),
      QStringLiteral("File Root: %s"),
      QStringLiteral("File or folder \"%s\" not found."),
      QStringLiteral("Specified resolution will be applied to all images."),
      QStringLiteral("Only enlarge images smaller than the "
                     "specified resolution."),
      QStringLiteral("Only reduce images larger than the "
                     "specified resolution."),
      QStringLiteral("Frame images smaller than the "
                     "specified resolution using a custom color."),
      QStringLiteral("Default Settings"),
      QStringLiteral("Some settings have been changed from their defaults"),
      QStringLiteral("Do you want to save them as the new defaults?"),
      QStringLiteral("Save"),
      QStringLiteral("Don't save"),
      QStringLiteral("All confirmation prompts have been reset."),
      QStringLiteral("Do not ask again"),
      QStringLiteral("Are you sure to delete the profile \"%s\"?"),
      QStringLiteral("Batch Files"),
      QStringLiteral("Unable to load GIF transparency information"),
      QStringLiteral("Error saving \"%s\""),
      QStringLiteral("Unable to set file date for \"%s\""),
      QStringLiteral("\"%s\" is empty, skipped."),
      QStringLiteral("Time"),
      QStringLiteral("Description"),
      QStringLiteral("Specify the destination folder"),
      QStringLiteral("Select a profile (predefined set of parameters)"),
      QStringLiteral("Width"),
      QStringLiteral("Height"),
      // Later texts go here, at the end: a pack translates the store line
      // by line, so a line put in between would shift every pack.
      QStringLiteral("There is no screen, so \"<Desktop Resolution>\" gives no size: give the size with -w and -h."),
      QStringLiteral("\"%s\" is not one file name: choose a single name for the batch file."),
      QStringLiteral("Unable to write \"%s\": %s"),
      QStringLiteral("\"%s\" is damaged"),
      QStringLiteral("\"%s\" is damaged and only part of it could be read: the file is left unchanged"),
      QStringLiteral("\"%s\" is damaged and only part of it could be read: the source is kept"),
      QStringLiteral("\"%s\" holds several pages or frames and only the first can be written: the file is left unchanged"),
      QStringLiteral("\"%s\" holds several pages or frames and only the first was written: the source is kept"),
      QStringLiteral("Unable to delete \"%s\": %s"),
      QStringLiteral("Unable to load watermark file \"%s\""),
      QStringLiteral("Unable to resize \"%s\" to %dx%d, skipped"),
      QStringLiteral("EXIF information left out of \"%s\": %s"),
      QStringLiteral("EXIF information mended in \"%s\": %s"),
      QStringLiteral("The output \"%s\" of \"%s\" would lie outside the folder \"%s\": the file is skipped"),
      QStringLiteral("Removed \"%s\", left behind by a run that was interrupted"),
      QStringLiteral("No file can be written into \"%s\": %s. Its pictures are skipped."),
      QStringLiteral("\"%s\" was created by another program while the output was written"),
      QStringLiteral("Error saving \"%s\": the name is taken again each time"),
      QStringLiteral("No pictures to process: the command line names no file, folder or pattern."),
      QStringLiteral("Stopped by %s: the batch ends after the current picture"),
      QStringLiteral("\"%s\" was damaged; it has been kept as \"%s\" and is written anew"),
      QStringLiteral("\"%s\" is the source image itself, changing output filename."),
      QStringLiteral("The batch was stopped before all images were processed."),
      QStringLiteral("\"%s\" already exists. Do you want to replace it?"),
      QStringLiteral("No program was found to open \"%s\"."),
  };
  // A reference to the static list, which outlives every caller.
  return texts;
}

// Same once-only static as MainTsTexts, thirteen entries in the order shown.
const QStringList& MainTsHintTexts() {
  // In "%NN = 01, %NNN = 001, etc." the % sequences spell output-name tags, as the entries before
  // it explain.
  static const QStringList texts = {
      QStringLiteral("Build output filename using these tags"),
      QStringLiteral("Original filename"),
      QStringLiteral("Selected profile"),
      QStringLiteral("Consecutive number (1-%d)"),
      QStringLiteral("Number of N's determines number of digits:"),
      QStringLiteral("%NN = 01, %NNN = 001, etc."),
      QStringLiteral("Current day (01-31)"),
      QStringLiteral("Current month (01-12)"),
      QStringLiteral("Current year (2 digits)"),
      QStringLiteral("Current year (4 digits)"),
      QStringLiteral("Start counting from x, where x is a number"),
      QStringLiteral("Output image width"),
      QStringLiteral("Output image height"),
  };
  return texts;
}

// A list of one entry, kHomePageLink, which comes from an included header.
const QStringList& MainTsLinksTexts() {
  static const QStringList texts = {kHomePageLink};
  return texts;
}

const QStringList& OverwriteTsOvrTexts() {
  // Eight entries: a heading, the three choices (Overwrite, Skip, Rename), one explanation for
  // each choice in that same order, and the label of the apply-to-all choice.
  static const QStringList texts = {
      QStringLiteral("There is already a file with the same name in this location."),
      QStringLiteral("Overwrite"),
      QStringLiteral("Skip"),
      QStringLiteral("Rename"),
      QStringLiteral("Replace the existing image by the processed one"),
      QStringLiteral("Do not save the processed image and keep the existing one"),
      QStringLiteral("Save the processed image as \"%s\""),
      QStringLiteral("Apply to all current conflicts"),
  };
  return texts;
}

// Makes the first letter or digit the access key of a Qt label: every '&' already in the text is
// doubled so it shows as itself, and only the inserted one marks a key.
QString WithMnemonic(const QString& text) {
  QString out = text;
  // Doubling must come before the insertion, or the new '&' would be doubled as well and mark
  // nothing.
  out.replace(u'&', QStringLiteral("&&"));
  // Examples: "Save & Close" becomes "&Save && Close" (key S); "--- Processing ---" becomes "---
  // &Processing ---"; "&Other..." becomes "&&&Other...", a shown '&' with O as key; "..." or an
  // empty text gets no key. isLetterOrNumber takes any Unicode letter or digit, so a leading "É"
  // is a key too.
  for (qsizetype i = 0; i < out.size(); ++i)
    if (out[i].isLetterOrNumber()) {
      out.insert(i, u'&');
      // The break is needed: after the insert, out[i + 1] is the same letter again, so without it
      // the loop would insert before that letter forever.
      break;
    }
  return out;
}
