/*
 * Pins down the texts a user gets to see when a graphic cannot be loaded or saved. One test drives
 * WithFullStop through a table of message endings, the others compare the Message() of constructed
 * errors with literal German texts. Nothing is thrown here, so a failure points at the wording
 * itself.
 */
#include "graphics/exceptions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using graphics::WithFullStop;

// The last byte is compared with the dot, 0x2E. Space, !, ), comma and hyphen lie below it and get
// no dot, while / (0x2F), 7 and ? lie above and get one. The ö ends in the UTF-8 byte 0xB6, which
// counts as higher only in an unsigned comparison.
TEST(FullStopTest, AddedOnlyAfterBytesSortingAfterTheDot) {
  struct Case {
    std::string message, shown;
  } cases[] = {
      {"", ""},
      {"Bitmap ist ungültig", "Bitmap ist ungültig."},
      {"Stream-Read-Fehler", "Stream-Read-Fehler."},
      {"Unbekannte Bilddateierweiterung (.jpg)", "Unbekannte Bilddateierweiterung (.jpg)"},
      {"Systemressourcen erschöpft.", "Systemressourcen erschöpft."},
      {"ends with !", "ends with !"},
      {"ends with ,", "ends with ,"},
      {"ends with -", "ends with -"},
      {"ends with ", "ends with "},
      {"digit 7", "digit 7."},
      {"question?", "question?."},
      {"umlaut ö", "umlaut ö."},
      {"slash /", "slash /."},
  };
  for (const Case& c : cases) EXPECT_EQ(WithFullStop(c.message), c.shown) << c.message;
}

TEST(ExceptionMessageTest, TextsAreExact) {
  struct Case {
    // Held by value as the base class, so the derived part is cut off and the text must live in
    // the base.
    graphics::Exception error;
    std::string text;
  } cases[] = {
      {graphics::EInvalidGraphic::UnknownExtension("JPG"),
       "Unbekannte Bilddateierweiterung (.JPG)"},
      {graphics::EInvalidGraphic::UnknownExtension(""), "Unbekannte Bilddateierweiterung (.)"},
      {graphics::EFOpenError("/tmp/a b.bmp"), "Datei /tmp/a b.bmp kann nicht geöffnet werden"},
      {graphics::EFCreateError("/x/y.bmp"), "Datei /x/y.bmp kann nicht erstellt werden"},
      {graphics::EReadError(), "Stream-Read-Fehler"},
      {graphics::EWriteError(), "Stream-Write-Fehler"},
      {graphics::EInvalidGraphic::InvalidBitmap(), "Bitmap ist ungültig"},
      {graphics::EInvalidGraphic::InvalidIcon(), "Ungültiges Symbol"},
      {graphics::EInvalidGraphic::InvalidMetafile(), "Metadatei ist ungültig"},
      {graphics::EOutOfMemory(), "Speicher reicht nicht aus"},
      {graphics::EOutOfResources(), "Systemressourcen erschöpft."},
      {graphics::EOutOfResources("Kein Speicher"), "Kein Speicher"},
      {graphics::EWin32Error(8, "100% voll"), "Fehler von Win32. Code: 8.\n100% voll"},
      // The cause and the file the batch tool names leave the window's text as it is.
      {graphics::EFOpenError("/x.bmp", ENOENT), "Datei /x.bmp kann nicht geöffnet werden"},
      {graphics::EFCreateError("/x.bmp", EACCES), "Datei /x.bmp kann nicht erstellt werden"},
      {graphics::EReadError(EIO), "Stream-Read-Fehler"},
      {graphics::EWriteError("/x.bmp", ENOSPC), "Stream-Write-Fehler"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.Message(), c.text);
}

// Percent signs in a path must come out unchanged, which would fail if the finished text were used
// as a printf format.
TEST(ExceptionMessageTest, PathWithPercentIsKept) {
  EXPECT_EQ(graphics::EFOpenError("/tmp/%s%d.bmp").Message(),
            "Datei /tmp/%s%d.bmp kann nicht geöffnet werden");
}

}  // namespace
