/*
 * Describes the 45 step pages of the assistant as plain data. A small builder stacks texts,
 * buttons, links and pictures from top to bottom and notes which ids get a colour, a command
 * button or an image. One function returns the pages common to the scripts and four more those of
 * one script each; buildPages files them by template number. A caller turns script and step into
 * that number with assistTemplate and passes it to assistPage, whose first call builds the tables.
 * The window reacts to pairs of page and control id, so an id changed here must be changed there
 * too.
 */
#include "app/AssistPages.h"

#include <QString>

#include <algorithm>
#include <map>

namespace {

// Lines a text of the dialog font takes in a column `width` units wide.
int linesOf(const std::string& s, int width) {
  // A character counts as 4 units wide, so the 182 unit column holds 45 characters and the 158
  // unit one 39. The lower bound of 1 keeps the division below defined for widths under 4.
  const int perLine = std::max(1, width / 4);
  // Counted in QString characters and not in bytes: an umlaut takes two bytes in UTF-8 and would
  // make a text look longer than it is.
  const int chars = static_cast<int>(QString::fromStdString(s).size());
  // Rounds up: 94 characters at 45 a line give (94 + 44) / 45 = 3 lines. An empty text still takes
  // one line. Word breaks are not considered, so the result is an estimate; buildPage in the
  // window enlarges a label whose real font needs more.
  return std::max(1, (chars + perLine - 1) / perLine);
}

// Lays a page out from the top down below the heading.
class Page {
 public:
  // The height is given by hand and not derived from the rows. The window puts its lower separator
  // at height - 29 and its buttons at height - 21, so the default 305 leaves the rows the space
  // down to unit 276. Whoever adds rows to a page has to raise its height to match.
  Page(int templateId, const char* heading, int height = 305) {
    p.templateId = templateId;
    p.heading = heading;
    p.height = height;
  }
  Page& text(int id, const char* s) {
    // A line is 8 units high and 4 units separate the rows: a two-line text moves the next row
    // down by 20.
    const int h = linesOf(s, 182) * 8;
    add(id, CAssistControl::label, 10, y, 182, h, s);
    y += h + 4;
    return *this;
  }
  // A command button at the placeholder with its text to the right.
  Page& cmd(int placeholder, int n, const char* s, int textId = 0) {
    // The placeholder is an empty 15 x 14 label that only marks a position. The window reads it
    // back and puts the pool button there, so its id must be unique on the page.
    add(placeholder, CAssistControl::placeholder, 10, y, 15, 14, "");
    p.buttons.emplace_back(placeholder, n);
    // The lines are counted for 158 units although the label gets 162, which leaves a little
    // reserve for the estimate.
    const int h = linesOf(s, 158) * 8;
    add(textId, CAssistControl::label, 30, y + 3, 162, h, s);
    // The row is at least as high as the button with its gap: one line needs 8 + 6 = 14 and still
    // takes 17, two lines take 22.
    y += std::max(17, h + 6);
    return *this;
  }
  // Two command buttons side by side before one text.
  Page& cmd2(int ph1, int n1, int ph2, int n2, const char* s) {
    // The second placeholder starts at 28, which leaves 3 units after the first one (10 + 15). The
    // text therefore begins at 48 instead of 30 and has a narrower column.
    add(ph1, CAssistControl::placeholder, 10, y, 15, 14, "");
    add(ph2, CAssistControl::placeholder, 28, y, 15, 14, "");
    p.buttons.emplace_back(ph1, n1);
    p.buttons.emplace_back(ph2, n2);
    const int h = linesOf(s, 142) * 8;
    add(0, CAssistControl::label, 48, y + 3, 144, h, s);
    y += std::max(17, h + 6);
    return *this;
  }
  Page& push(int id, const char* caption, int w = 110) {
    // The width is not measured from the caption; a caller with a long caption passes a larger
    // one, such as 130 for the tone properties.
    add(id, CAssistControl::pushButton, 10, y, w, 14, caption);
    y += 18;
    return *this;
  }
  // The icon button of the bar-line check with its text beside it.
  Page& iconPush(int id, const char* s) {
    // Created without a caption: the window gives this button its icon, and does so per template
    // number.
    add(id, CAssistControl::pushButton, 10, y, 24, 22, "");
    const int h = linesOf(s, 150) * 8;
    add(0, CAssistControl::label, 40, y + 2, 152, h, s);
    y += std::max(26, h + 6);
    return *this;
  }
  Page& link(int id, const char* s) {
    // One line only, 4 units a character plus 4 in reserve: "Beispiel" gets 8 * 4 + 4 = 36 units.
    // The window later fits the width to the real text, so that the clickable area ends with it.
    const int w = static_cast<int>(QString::fromUtf8(s).size()) * 4 + 4;
    add(id, CAssistControl::label, 10, y, w, 8, s);
    // Being in this list is what makes the label a link: the window underlines it, colours it and
    // reports clicks on it by this id.
    p.links.push_back(id);
    y += 12;
    return *this;
  }
  Page& picture(int id, const char* file, int w, int h) {
    // Centred in the 182 unit column: a picture 160 wide starts at 10 + 11 = 21.
    add(id, CAssistControl::picture, 10 + (182 - w) / 2, y, w, h, "");
    // The control itself stays empty; the window paints the file into its rectangle. With an empty
    // name the space is reserved and nothing is registered for painting.
    if (*file) p.pictures.emplace_back(id, file);
    y += h + 4;
    return *this;
  }
  Page& swatch(int id, const char* s) {
    // Uses the picture kind but is not entered in the picture list, since its content is a colour
    // and no file. The window paints it by template and id.
    add(id, CAssistControl::picture, 10, y, 20, 10, "");
    const int h = linesOf(s, 158) * 8;
    add(0, CAssistControl::label, 34, y + 1, 158, h, s);
    y += std::max(14, h + 4);
    return *this;
  }
  Page& gap(int units) {
    y += units;
    return *this;
  }
  // These lists hold ids only, so a text with id 0 cannot be styled. The window applies blue
  // before red.
  Page& blue(std::initializer_list<int> ids) { return style(p.blue, ids); }
  Page& red(std::initializer_list<int> ids) { return style(p.red, ids); }
  Page& bold(std::initializer_list<int> ids) { return style(p.bold, ids); }
  // The finished page, read at the end of a chain. The chained functions return a reference, so
  // push_back copies the page there; from functions that return a Page by value, like keyPage, it
  // is moved.
  CAssistPage p;

 private:
  Page& style(std::vector<int>& v, std::initializer_list<int> ids) {
    // Appends, so a style may be given in several calls and a later call does not drop earlier
    // ids.
    v.insert(v.end(), ids);
    return *this;
  }
  void add(int id, CAssistControl::Kind kind, int x, int yy, int w, int h, const char* s) {
    // The order of the calls matters: the window goes through the controls in this order and
    // pushes those after a grown text down.
    p.controls.push_back({id, kind, x, yy, w, h, s});
  }
  // Top of the next row. The heading occupies the units 68 to 76, so the rows begin just below it.
  int y = 80;
};

std::vector<CAssistPage> commonPages() {
  std::vector<CAssistPage> v;
  // Both notes need their ids because the window treats them by mode: outside express mode it
  // hides 2000 and moves 2001 up into its place.
  v.push_back(Page(502, "Wave-Datei auswählen")
                  .text(0, "Wählen Sie die Wave-Datei, deren Aufnahme Sie bearbeiten möchten. Aus ihr entsteht das "
                           "neue Projekt (Spektrumdatei).")
                  .text(2000, "Wichtig: Die Wave-Datei wird vom Projekt weiter benötigt. Verschieben oder löschen "
                              "Sie sie nicht, solange Sie mit dem Projekt arbeiten.")
                  .text(2001, "Hinweis: Titel einer Audio-CD müssen zuerst mit einem Programm Ihrer Wahl in eine "
                              "Wave-Datei umgewandelt werden.")
                  .red({2000})
                  .p);
  // The XXX in text 2001 is a marker that the window replaces with the title of the running
  // script. Text and id have to stay together, as the window looks for the marker in that control
  // only.
  v.push_back(Page(503, "Erzeugen Spektrum")
                  .text(2000, "Die Transformation wandelt die Wave-Daten in ein Spektrum um, in dem Töne sichtbar "
                              "werden.")
                  .text(2001, "Übernehmen Sie die vorgeschlagenen Werte: Sie sind für den Ablauf \"XXX\" "
                              "abgestimmt.")
                  .text(2002, "Mit der Option \"separat\" bleibt die Wave-Datei eine eigene Datei neben dem "
                              "Projekt: Bewahren Sie sie zusammen mit dem Projekt auf.")
                  .blue({2000})
                  .red({2002})
                  .p);
  // In express mode only 2001 remains visible, moved up to the place of 2000. A text added here
  // with a new id would stay visible in both modes until the window's list of hidden ids is
  // extended.
  v.push_back(Page(504, "Tonteppich und Zubehör")
                  .text(2000, "Bestätigen Sie die Berechnung des Tonteppichs und übernehmen Sie Stimmung und "
                              "Tonart.")
                  .text(2001, "Der Tonteppich zeigt die Energie jedes Halbtons über der Zeit: Aus ihm werden die "
                              "Töne erkannt.")
                  .text(2002, "Die Stimmung gibt an, wie weit der Kammerton der Aufnahme von 440 Hz abweicht.")
                  .text(2003, "Die Tonart wird aus den häufigsten Tönen geschätzt und bestimmt die Vorzeichen im "
                              "Notenbild.")
                  .text(2004, "Die Rhythmusanalyse sucht Schläge und schlägt Taktstriche vor.")
                  .text(2005, "Alle Werte lassen sich später ändern.")
                  .blue({2001, 2002, 2003, 2004, 2005})
                  .p);
  // The buttons 1, 2 and 26 used here are the ones the window answers with direct calls on the
  // view; other numbers become menu commands.
  v.push_back(Page(505, "Grundlegende Bedienung (1)")
                  .text(2000, "Tonansichten")
                  .cmd(2010, 1, "Töne mit Klaviatur (F3 wechselt die Ansicht)")
                  .cmd(2011, 2, "Töne im Notensystem")
                  .text(2012, "Die Sichtbarkeit der Töne ändern Sie durch Ziehen mit der rechten Maustaste.")
                  .text(2020, "Zoom")
                  .cmd(2031, 26, "Zoom-Schieber zeigen (oder Taste Z)", 2013)
                  .text(2030, "Bereich markieren")
                  .text(2040, "Ziehen Sie mit der linken Maustaste in der Zeitleiste, um einen Zeitbereich zu "
                              "markieren.")
                  .blue({2012, 2013})
                  .bold({2000, 2020, 2030, 2040})
                  .p);
  // The second argument picks the command and is independent of the row order: here 8 stands above
  // 7.
  v.push_back(Page(506, "Grundlegende Bedienung (2)")
                  .text(2000, "Vorspielen mit der Maus: Leertaste gedrückt halten oder mittlere Maustaste, dann "
                              "die Maus bewegen.")
                  .text(2001, "Automatisches Vorspielen:")
                  .cmd(2010, 4, "Ab Anfang (Eingabe)")
                  .cmd(2011, 5, "Ab Play-Cursor (Umschalt+Eingabe); ein Klick setzt den Play-Cursor")
                  .cmd(2012, 6, "Markierter Bereich als Loop (Strg+Eingabe)")
                  .cmd(2013, 8, "Einfrieren / Fortsetzen (Tab)")
                  .cmd(2014, 7, "Stopp (Esc)")
                  .text(2002, "Stockt die Wiedergabe?")
                  .cmd(2020, 9, "Unteres Klaviaturfenster ausblenden (F6)")
                  .bold({2000, 2001, 2002})
                  .p);
  return v;
}

// Pages shared by the scripts: time signature and bar lines.
Page keyPage(int t, const char* heading) {
  // Used for the templates 507 and 535. The first two buttons share number 3, because time
  // signature and key are set in the same place; their placeholders still need different ids. The
  // texts 2012 and 2022 have ids only to be coloured.
  return Page(t, heading)
      .text(2000, "Taktart")
      .cmd(2001, 3, "Stellen Sie unter \"Notendarstellung\" die Taktart ein.")
      .text(2010, "Tonart")
      .cmd(2011, 3, "Falls nötig, korrigieren Sie dort auch die Tonart.", 2012)
      .text(2020, "Stimmung")
      .cmd(2021, 27, "Transponieren Sie bei Bedarf in den Eigenschaften des Spektrums.", 2022)
      .blue({2012, 2022})
      .bold({2000, 2010, 2020});
}

Page barSetPage(int t) {
  // The rows end at about unit 254 by the estimate, while 339 puts the separator at 310. The
  // difference is room for texts that wrap to more lines in the real font.
  return Page(t, "Taktstriche (Setzen)", 339)
      .text(2000, "Anfangstempo festlegen")
      .text(0, "Setzen Sie zwei feste Taktstriche (Taste T) um den ersten Takt, oder klopfen Sie den Takt mit:")
      .cmd(2001, 12, "Feste Taktstriche durch Mitklopfen (Strg+K)")
      .text(2010, "Beispiel")
      .picture(2011, "ImageAssistBar.png", 160, 64)
      .text(2020, "Automatische Taktstriche")
      .text(0, "Aus den festen Taktstrichen setzt das Programm die weiteren Taktstriche automatisch.")
      .bold({2000, 2010, 2020});
}

Page barCheckPage(int t) {
  // Used for 509, 529 and 537. The window lists these three numbers for the icon and action of
  // button 2000 and for the sound options behind 2010, so another template using this page must be
  // added in those places.
  return Page(t, "Taktstriche (Überprüfen)")
      .text(0, "Prüfen Sie die automatischen Taktstriche beim Vorspielen mit Metronom und Tempokurve.")
      .iconPush(2000, "Metronom und Tempokurve ein- oder ausschalten")
      .text(2001, "Passen Metronom und Aufnahme nicht zusammen, korrigieren Sie im nächsten Schritt.")
      .text(0, "Die Lautstärke des Metronoms stellen Sie in den Sound-Optionen ein:")
      .push(2010, "Extras / Optionen / Sound")
      .blue({2001});
}

Page barFixPage(int t, int height, bool withBlue) {
  // Kept in a variable and not written as one chain, since the last row depends on the caller.
  Page p(t, "Taktstriche (Korrektur)", height);
  p.text(2000, "Korrigieren durch feste Taktstriche")
      .text(0, "Setzen Sie an falschen Stellen zusätzliche feste Taktstriche (Taste T): Die automatischen "
               "passen sich an.")
      .text(2010, "Verschieben und Löschen")
      .text(0, "Feste Taktstriche lassen sich mit der Maus verschieben.")
      .cmd(2030, 28, "Feste Taktstriche im Bereich löschen")
      .text(2011, "Mitklopfen")
      .cmd(2031, 12, "Takt im markierten Bereich mitklopfen")
      .text(2012, "Profifunktion")
      .cmd(2032, 32, "Automatische Taktstriche mit eigenen Einstellungen")
      .text(2013, "Weniger Tempowechsel ergeben ein ruhigeres Notenbild.")
      .red({2013})
      .bold({2000, 2010, 2011, 2012});
  // This sentence has 63 characters, hence two lines and 2 * 8 + 4 = 20 units. That is the
  // difference between the heights 346 and 326 the callers pass, so flag and height belong
  // together.
  if (withBlue) p.text(2020, "Erst wenn die Taktstriche stimmen, lohnt sich die Tonerkennung.").blue({2020});
  return p;
}

Page recogPage(int t) {
  // Used for 531 and 539. Ids need not follow the order of the rows: 2010 stands above 2000 here.
  return Page(t, "Tonerkennung")
      .text(2010, "Markieren Sie den Bereich, dessen Töne erkannt werden sollen.")
      .cmd(2000, 13, "Töne erkennen (Ton für Ton)")
      .text(2011, "Die Vorschau zeigt das Ergebnis, bevor es übernommen wird. Wählen Sie ein Midi-Instrument, "
                  "das der Aufnahme ähnelt.")
      .text(2020, "Bereits erkannte Töne im Bereich werden ersetzt.")
      .red({2020})
      .bold({2010, 2011});
}

Page playPage(int t) {
  // Used for 532 and 540, and push button 2010 is bound to both numbers in the window's onCommand.
  return Page(t, "Vorspielen")
      .cmd(2000, 14, "Original (Wave)")
      .cmd(2001, 15, "Erkannte Töne (Midi)")
      .cmd(2002, 16, "Beides zusammen")
      .text(0, "Hinkt der Midi-Klang nach, stellen Sie die Midi-Latenz in den Sound-Optionen ein:")
      .push(2010, "Extras / Optionen / Sound");
}

// Declared ahead because script0Pages calls it before its definition.
Page newTonePage(int t, const char* heading);

std::vector<CAssistPage> script0Pages() {
  std::vector<CAssistPage> v;
  // Script 0 continues the common steps 0 to 4 with index 5, which is 502 + 5 = 507, and ends with
  // index 15 at 517. The numbers must run without gaps, because assistTemplate only adds the step
  // to a base.
  v.push_back(keyPage(507, "Takt, Tonart und Stimmung").p);
  v.push_back(barSetPage(508).p);
  v.push_back(barCheckPage(509).p);
  v.push_back(barFixPage(510, 346, true).p);
  // Does not use recogPage: this script starts command 29 where the shared page starts command 13.
  v.push_back(Page(511, "Tonerkennung")
                  .text(2010, "Markieren Sie den Bereich und starten Sie die ganzheitliche Tonerkennung.")
                  .cmd(2000, 29, "Ganzheitliche Tonerkennung (Strg+R)")
                  .text(2011, "Lassen Sie das Metronom beim Erkennen eingeschaltet: So prüfen Sie die "
                              "Taktstriche gleich mit.")
                  .blue({2010, 2011})
                  .p);
  // Number 19 occurs twice, under the placeholders 2003 and 2005. A button number may repeat on a
  // page; an id may not, as controls are looked up by it.
  v.push_back(Page(512, "Vorspielen")
                  .cmd(2000, 14, "Original (Wave)")
                  .cmd(2001, 15, "Erkannte Töne (Midi)")
                  .cmd(2002, 30, "Töne mit Melodie im Wave-Klang")
                  .cmd(2003, 19, "Klang der Stimmen einstellen")
                  .cmd2(2004, 23, 2005, 19, "Quantisiert vorspielen (Quantisierung je Stimme)")
                  .p);
  // The link text counts steps from 1, the window's jump from 0: "Schritt 16." leads to index 15,
  // template 517. When a step is inserted before it, both places have to change.
  v.push_back(Page(513, "Nachbearbeitung (Gestaltung)", 338)
                  .text(2000, "Bearbeiten Sie das Ergebnis nach, bevor Sie es exportieren.")
                  .text(2001, "Einzelne Passagen gestalten Sie, indem Sie in der Akkordleiste einen Bereich "
                              "markieren und die Erkennung dort erneut starten.")
                  .text(2002, "Die Erkennung übernimmt dann Ihre Einstellungen nur für diesen Bereich.")
                  .text(2003, "Akkorde, Melodie und Bass bearbeiten Sie in den folgenden Schritten.")
                  .text(2004, "Jede Änderung lässt sich rückgängig machen.")
                  .text(2005, "Speichern Sie zwischendurch.")
                  .text(2006, "Zum Export geht es mit")
                  .link(2007, "Schritt 16.")
                  .text(2010, "Erkennung im Bereich")
                  .cmd(2011, 29, "Ganzheitliche Tonerkennung für den markierten Bereich")
                  .blue({2000, 2001, 2002, 2003, 2004, 2005, 2006})
                  .bold({2010})
                  .p);
  // Link 2010 opens a help topic and does not change the step.
  v.push_back(Page(514, "Nachbearbeitung (Begleitung)", 314)
                  .text(2000, "Bearbeiten Sie die Akkorde in der Akkordleiste (Doppelklick auf einen Akkord) und "
                              "lassen Sie die Begleitstimmen neu setzen.")
                  .text(0, "Wie das geht, zeigt ein")
                  .link(2010, "Beispiel")
                  .blue({2000})
                  .p);
  // The tallest page, hence 389. The push buttons 2014 and 2015 are a pair: the window calls the
  // same service with 1 for the first and 0 for the second.
  v.push_back(Page(515, "Nachbearbeitung (Melodie/Bass 1)", 389)
                  .text(2000, "Melodie und Bass bearbeiten Sie als Midi-Noten.")
                  .text(2010, "Vorbereitung")
                  .push(2014, "Jetzt vorbereiten")
                  .push(2015, "Wieder alle Stimmen")
                  .text(2020, "Klang")
                  .cmd(2011, 19, "Stimmen einstellen")
                  .cmd2(2012, 19, 2013, 23, "Quantisiert vorspielen")
                  .cmd(2021, 14, "Original (Wave)")
                  .cmd(2022, 15, "Töne (Midi)")
                  .text(2030, "Sichtbarkeit")
                  .text(0, "Ziehen mit der rechten Maustaste blendet Töne ein und aus.")
                  .text(2040, "Töne markieren")
                  .cmd(2041, 21, "Bereich: Töne markieren")
                  .cmd(2042, 22, "Bereich: Stimme(n) markieren")
                  .link(2050, "Beispiel")
                  .blue({2000})
                  .bold({2010, 2020, 2030, 2040})
                  .p);
  v.push_back(newTonePage(516, "Nachbearbeitung (Melodie/Bass 2)").p);
  // The placeholders 2030 and 2031 both carry number 19 and so run the same command, which the
  // text beside them needs twice.
  v.push_back(Page(517, "Export")
                  .cmd(2000, 25, "Als Notendatei exportieren")
                  .cmd(2001, 18, "Als Midi-Datei exportieren")
                  .text(2010, "Einzelne Stimmen exportieren Sie, indem Sie in den Stimmen die anderen "
                              "ausschließen.")
                  .text(2020, "Melodie als Wave-Klang")
                  .text(2021, "So exportieren Sie die Melodie im originalen Klang:")
                  .cmd2(2030, 19, 2031, 19, "Nur die Melodie hörbar schalten")
                  .cmd(2032, 31, "Wave-Pool aus erkannten Tönen, dann als Wave-Datei exportieren")
                  .blue({2010})
                  .bold({2020, 2021})
                  .p);
  return v;
}

Page newTonePage(int t, const char* heading) {
  // The texts 2001 and 2011 are red, the headings 2000 and 2010 bold; the explanations between
  // them have no id and keep the normal look. Push button 2020 opens the properties for new tones.
  return Page(t, heading, 354)
      .text(2000, "Markierte Töne bearbeiten")
      .text(0, "Ziehen Sie markierte Töne mit der Maus, oder nutzen Sie das Kontextmenü und die Eigenschaften "
               "der Töne.")
      .text(2001, "Taste N wechselt die Vorzeichen (Alteration) markierter Töne.")
      .text(2010, "Neue Töne")
      .text(0, "Taste V fügt einen neuen Ton an der Mausposition ein, Taste B einen Ton der Länge bis zum "
               "nächsten Ton.")
      .text(2011, "Neue Töne bekommen die Eigenschaften, die Sie hier einstellen:")
      .push(2020, "Töne / Eigenschaften neuer Ton", 130)
      .red({2001, 2011})
      .bold({2000, 2010});
}

std::vector<CAssistPage> script1Pages() {
  std::vector<CAssistPage> v;
  // Script 1 starts at 513 + 5 = 518 and ends with index 12 at 525. Picture 2000 is also
  // clickable: the window answers with a message that it is only an image.
  v.push_back(Page(518, "Bearbeitungsprofile")
                  .picture(2000, "ImageAssistProfileSwitch.png", 120, 40)
                  .text(2001, "Der Profilwahlschalter links im Fenster wählt das Bearbeitungsprofil.")
                  .text(2002, "Profil 1 (rot) ist der unveränderte Zustand, die Zielprofile (grün) halten Ihre "
                              "Änderungen. Sie können die Profile benennen.")
                  .text(2003, "Arbeiten Sie mit Profil 2.")
                  .blue({2001, 2002, 2003})
                  .p);
  v.push_back(Page(519, "Wave-Bearbeitung")
                  .text(0, "Den Klang ändern Sie auf zwei Wegen:")
                  .text(2000, "Boxen")
                  .text(2001, "Rechtecke im Spektrum, deren Inhalt verstärkt, gedämpft oder transponiert wird.")
                  .text(2002, "Wave-Verläufe")
                  .text(2003, "Einzelne Töne, deren Tonhöhe, Länge und Klang Sie verändern.")
                  .blue({2001, 2003})
                  .bold({2000, 2002})
                  .p);
  // The colours of the swatches 2000 and 2001 are fixed in the window's paintEvent under template
  // 520; here only their places are set.
  v.push_back(Page(520, "Boxen")
                  .text(0, "Erzeugen Sie Boxen über das Menü \"Boxen\", platzieren Sie sie mit der Maus und "
                           "ziehen Sie ihre Ränder auf die gewünschte Größe.")
                  .swatch(2000, "Transpositionsbox")
                  .swatch(2001, "Multitranspositionsbox")
                  .text(2002, "Eine Transpositionsbox verschiebt ihren Inhalt in der Tonhöhe, eine "
                              "Multitranspositionsbox mehrere Bereiche zugleich.")
                  .text(2003, "Boxen lassen sich kopieren und löschen wie Töne.")
                  .blue({2002, 2003})
                  .p);
  v.push_back(Page(521, "Wave-Verläufe (Einführung)")
                  .text(0, "Wave-Verläufe entstehen in zwei Schritten:")
                  .text(2000, "1. Originalzustand im Ist-Profil festlegen")
                  .text(2001, "2. Die Kopie im Zielprofil verändern")
                  .text(2010, "Der Unterschied zwischen beiden Profilen ergibt die Klangänderung.")
                  .blue({2010})
                  .bold({2000, 2001})
                  .p);
  // The tone properties button has id 2003 here, 2020 on page 516 and 2010 on page 543. The window
  // knows the three pairs separately.
  v.push_back(Page(522, "Wave-Verläufe (Originalzustand)")
                  .text(2000, "Ein Ton")
                  .text(2011, "Setzen Sie einen Ton mit der Methode \"Y/X\" genau auf den Ton der Aufnahme.")
                  .text(2001, "Viele Töne")
                  .text(2012, "Nutzen Sie die Melodiefunktion der ganzheitlichen Tonerkennung.")
                  .text(2010, "Eigenschaften")
                  .push(2003, "Töne / Eigenschaften neuer Ton", 130)
                  .text(2002, "Arbeiten Sie dabei im Ist-Profil (Profil 1).")
                  .red({2002})
                  .blue({2011, 2012})
                  .bold({2000, 2001, 2010})
                  .p);
  // The picture shows what the text below describes, and the link 2020 leads to a help topic.
  v.push_back(Page(523, "Wave-Verläufe (Veränderung)", 312)
                  .text(2000, "Im Zielprofil verändern Sie die Kopie:")
                  .picture(2010, "ImageAssistTone.png", 140, 60)
                  .text(2001, "Ziehen Sie Tonhöhe und Tonränder mit der Maus. In den Eigenschaften des Tons "
                              "finden Sie Formantkorrektur, Triller und Stimmung, weitere Befehle im "
                              "Kontextmenü.")
                  .text(0, "Mehr in der")
                  .link(2020, "Dokumentation")
                  .blue({2001})
                  .bold({2000})
                  .p);
  // No text here has an id, so nothing on this page can be styled, hidden or moved by the window.
  v.push_back(Page(524, "Hinweise zur Ansicht")
                  .text(0, "Für Boxen und Wave-Verläufe ist die Tonansicht mit Klaviatur vorzuziehen.")
                  .text(0, "Im Notensystem liegen benachbarte Halbtöne auf derselben Linie und sind nicht "
                           "eindeutig zu unterscheiden.")
                  .p);
  // The two buttons differ only in extent: 10 takes the whole spectrum, 11 the marked range.
  v.push_back(Page(525, "Export als Wave-Datei")
                  .cmd(2000, 10, "Wave-Pool aus dem ganzen Spektrum")
                  .cmd(2001, 11, "Wave-Pool aus dem markierten Bereich")
                  .text(2002, "Der Wave-Pool enthält den veränderten Klang.")
                  .text(2003, "Exportieren Sie ihn dann als Wave-Datei.")
                  .text(2010, "Das Original bleibt unverändert.")
                  .blue({2002, 2003, 2010})
                  .p);
  return v;
}

std::vector<CAssistPage> script2Pages() {
  std::vector<CAssistPage> v;
  // Script 2 starts at 521 + 5 = 526 and ends with index 13 at 534.
  v.push_back(Page(526, "Takt und Tonart")
                  .cmd(2000, 3, "Stellen Sie unter \"Notendarstellung\" Taktart und Tonart ein.")
                  .text(2010, "Beide werden in die Midi-Datei geschrieben.")
                  .text(2011, "Ein Notenprogramm zeigt die Noten dann richtig an.")
                  .blue({2010, 2011})
                  .p);
  // "Schritt 11" is index 10, template 521 + 10 = 531. The link thereby skips the three bar line
  // pages 528 to 530, which this page calls optional.
  v.push_back(Page(527, "Taktstriche (Einführung)")
                  .text(2000, "Taktstriche brauchen Sie nur für:")
                  .text(2001, "taktbezogene Midi-Zeiten und Quantisierung,")
                  .text(2002, "oder eine bessere Übersicht.")
                  .text(0, "Sonst gehen Sie gleich weiter zu")
                  .link(2010, "Schritt 11")
                  .bold({2000, 2001, 2002})
                  .p);
  v.push_back(barSetPage(528).p);
  v.push_back(barCheckPage(529).p);
  // Without the closing sentence on tone recognition, hence the height 326 instead of 346.
  v.push_back(barFixPage(530, 326, false).p);
  v.push_back(recogPage(531).p);
  v.push_back(playPage(532).p);
  // Control 2001 is swatch and link in one: the window paints the colour of the first voice into
  // it and opens the voice's options on a click. The XXX in 2011 becomes the title of script 3,
  // not of the running one.
  v.push_back(Page(533, "Nachbearbeitung")
                  .text(2000, "Notenanfänge quantisieren")
                  .swatch(2001, "Optionen der Standardstimme (Klick auf die Farbe)")
                  .text(0, "Markieren Sie alle Töne (Strg+A) und quantisieren Sie:")
                  .cmd(2002, 17, "Midi-Noten Beginn quantisieren (Umschalt+Q)")
                  .text(2010, "Mehr Möglichkeiten")
                  .text(2011, "Stimmen und Notenbild bietet der Ablauf \"XXX\".")
                  .link(2012, "Dokumentation")
                  .bold({2000, 2010})
                  .p);
  v.push_back(Page(534, "Export als Midi-Datei")
                  .cmd(2000, 18, "Midi-Export")
                  .text(2001, "Exportiert werden nur die ausgewählten Stimmen.")
                  .text(2002, "Hier ist das nur die Standardstimme.")
                  .red({2001, 2002})
                  .p);
  return v;
}

std::vector<CAssistPage> script3Pages() {
  std::vector<CAssistPage> v;
  // Script 3 starts at 530 + 5 = 535 and ends with index 16 at 546, the last template.
  v.push_back(keyPage(535, "Takt, Tonart und Stimmung").p);
  v.push_back(barSetPage(536).p);
  v.push_back(barCheckPage(537).p);
  v.push_back(barFixPage(538, 346, true).p);
  v.push_back(recogPage(539).p);
  v.push_back(playPage(540).p);
  v.push_back(Page(541, "Stimmen einrichten")
                  .cmd(2000, 19, "Stimmen konfigurieren")
                  .text(2001, "Namen der Stimmen,")
                  .text(2002, "Midi-Instrument,")
                  .text(2003, "Notenschlüssel,")
                  .text(2004, "Quantisierungsraster jeder Stimme.")
                  .bold({2001, 2002, 2003, 2004})
                  .p);
  // The rows 2020 to 2022 are meant for express mode and are hidden otherwise. Button 2022 leaves
  // that mode and keeps the step.
  v.push_back(Page(542, "Töne auf Stimmen aufteilen")
                  .text(0, "Markieren Sie alle Töne (Strg+A) und lassen Sie die Stimmen erkennen:")
                  .cmd(2000, 20, "Markierte Töne: Stimmen erkennen (R)")
                  .text(2010, "Die Aufteilung nach Tonhöhenbereichen ist nur grob.")
                  .text(2020, "Nachbearbeitung")
                  .text(2021, "Zum Nachbearbeiten schalten Sie in den Normalmodus:")
                  .push(2022, "Normalmodus", 60)
                  .red({2010})
                  .bold({2020})
                  .p);
  v.push_back(Page(543, "Nachbearbeitung (1)")
                  .text(2000, "Neue Töne")
                  .text(0, "Taste V oder B fügt einen Ton ein; mit der Methode \"Y/V\" setzen Sie ihn genau.")
                  .push(2010, "Töne / Eigenschaften neuer Ton", 130)
                  .text(2001, "Markieren")
                  .cmd(2020, 21, "Bereich: Töne markieren")
                  .cmd(2021, 22, "Bereich: Stimme(n) markieren")
                  .text(2030, "Nur markierte Töne werden bearbeitet.")
                  .red({2030})
                  .bold({2000, 2001})
                  .p);
  v.push_back(Page(544, "Nachbearbeitung (2)")
                  .text(2000, "Markierte Töne bearbeiten")
                  .text(0, "Ziehen Sie markierte Töne mit der Maus oder nutzen Sie das Kontextmenü.")
                  .text(2001, "Taste N wechselt die Vorzeichen.")
                  .text(2002, "Jede Änderung erscheint sofort im Notenfenster.")
                  .red({2001})
                  .blue({2002})
                  .bold({2000})
                  .p);
  // The buttons 23 and 24 change how the tones are played, and the blue text makes clear that the
  // recording is not touched.
  v.push_back(Page(545, "Vorspielen (Noten, Stimmen)")
                  .text(2000, "So, wie das Notenbild es zeigt:")
                  .cmd(2020, 23, "Quantisierte Tonlängen")
                  .cmd(2021, 24, "Einheitliche Lautstärke")
                  .text(2001, "Einzelne Stimmen")
                  .cmd(2030, 19, "In den Stimmen andere Stimmen stummschalten")
                  .text(2010, "Die Aufnahme selbst bleibt unverändert.")
                  .blue({2010})
                  .bold({2000, 2001})
                  .p);
  v.push_back(Page(546, "Export als Notendatei")
                  .cmd(2000, 25, "Notenexport mit den vorgeschlagenen Werten")
                  .p);
  return v;
}

std::map<int, CAssistPage> buildPages() {
  std::map<int, CAssistPage> m;
  // The functions stand in a list of function pointers; a new script's function has to be added
  // here, or assistPage will not find its pages.
  for (auto* make : {commonPages, script0Pages, script1Pages, script2Pages, script3Pages})
    for (CAssistPage& p : make()) m.emplace(p.templateId, std::move(p));
  return m;
}

}  // namespace

const CAssistControl* CAssistPage::find(int id) const {
  // A linear search that returns the first match. Id 0 is shared by the plain texts, so asking for
  // it gives just the first of them. The pointer is valid as long as the control list is not
  // changed.
  for (const CAssistControl& c : controls)
    if (c.id == id) return &c;
  return nullptr;
}

int assistTemplate(int script, int step) {
  // The first five steps look the same for each script, so the script is ignored here, even an
  // invalid one. A negative step gives a number below 502, for which there is no page.
  if (step < 5) return 502 + step;
  static const int base[4] = {502, 513, 521, 530};
  // Script 1, step 5 gives 513 + 5 = 518. The step has no upper check: script 0 with step 16 would
  // also give 518, a page of script 1, so the caller must keep to the script's step count. An
  // unknown script counts like script 0.
  return (script >= 0 && script < 4 ? base[script] : 502) + step;
}

const CAssistPage* assistPage(int templateId) {
  // Built on the first call and not changed afterwards, so the pointers handed out stay valid
  // until the program ends and a window may keep one.
  static const std::map<int, CAssistPage> pages = buildPages();
  auto it = pages.find(templateId);
  return it == pages.end() ? nullptr : &it->second;
}
