/*
 * Holds the complete German text of the assistant's pages as data built in code, one ordered list
 * of pages per variant: -1 for ordinary use, 0 and 1 for two example pieces. A small builder turns
 * marked-up paragraphs into blocks, runs and numbered ids, and three helpers supply the
 * introduction, preview and closing pages that every list contains. The lists are built together
 * on the first lookup and stay unchanged, and the lookup functions at the end count them or hand
 * out pointers into them. A page's position in its list and its template number must agree,
 * because one function calculates the number from the position alone.
 */
#include "dialogs/recognition/ToneCognAssistPages.h"

#include <array>
#include <map>

namespace {

using Target = CToneCognAssistStepId;

// Builds a page from paragraphs. In a paragraph "{word}" is a hot word
// (ids 2000 and up in order); a paragraph starting with "!" is a green hint
// (ids 3000 and up); "@file" is a picture (2500, then 2501).
class Page {
 public:
  // The template number is passed in by hand and not checked against the page's place in its list;
  // it has to equal what toneCognAssistTemplate() returns for that place.
  Page(int templateId, const char* title) {
    p.templateId = templateId;
    p.title = title;
  }
  // Appends one block and returns the builder for chaining. The first character decides the kind,
  // and the order of calls is the order of the blocks. The three id counters run independently, so
  // a picture or a hint between two paragraphs does not shift the numbers of the hot words.
  Page& para(const char* s) {
    std::string text = s;
    CToneCognAssistBlock b;
    // A picture ends here: the rest of the string is the file name, is not searched for braces and
    // yields no runs. Its id and file go both into the picture list and into the block, which
    // keeps its position among the paragraphs.
    if (!text.empty() && text[0] == '@') {
      b.kind = CToneCognAssistBlock::picture;
      b.id = 2500 + m_pictures++;
      b.file = text.substr(1);
      p.pictures.emplace_back(b.id, b.file);
      p.blocks.push_back(b);
      return *this;
    }
    // A hint gets its own id and then goes through the same brace parsing as a normal paragraph,
    // so it could hold hot words too. The marker has to be erased before parsing, or it would
    // become part of the first run.
    if (!text.empty() && text[0] == '!') {
      b.id = 3000 + m_green++;
      p.green.push_back(b.id);
      text.erase(0, 1);
    }
    // Splits the text into runs; id 0 marks plain text. Example: in "Der {Schwellwert} legt", open
    // is 4 and close is 16, which gives "Der " with id 0, then 11 characters "Schwellwert" with
    // the next hot id, and parsing goes on at 17 with " legt".
    size_t pos = 0;
    while (pos < text.size()) {
      const size_t open = text.find('{', pos);
      // No further hot word: the remainder becomes the last plain run. A paragraph without braces
      // therefore ends up as a single run.
      if (open == std::string::npos) {
        b.runs.push_back({text.substr(pos), 0});
        break;
      }
      // Skips the plain run when a hot word stands at the very start or directly after another
      // one, so that no empty run arises.
      if (open > pos) b.runs.push_back({text.substr(pos, open - pos), 0});
      // Each "{" needs a "}" after it, since both the word's length and the position to continue
      // from are derived from it. Braces cannot be nested or shown as ordinary characters.
      const size_t close = text.find('}', open);
      b.runs.push_back({text.substr(open + 1, close - open - 1), 2000 + m_hot++});
      pos = close + 1;
    }
    p.blocks.push_back(b);
    return *this;
  }
  // The targets of the hot words in the order of their ids.
  Page& hot(std::initializer_list<Target> targets) {
    // Numbers the targets from 2000 again, on its own and without looking at the counter used by
    // para(). Call it once per page, with one target per hot word in reading order; a word that
    // occurs twice needs its target twice. A missing or swapped entry would make the words after
    // it point to the wrong control.
    int id = 2000;
    for (const Target& t : targets) p.hotWords.emplace_back(id++, t);
    return *this;
  }
  // Only clears a flag, so its place in the chain does not matter. It is used on the pages whose
  // text promises that the window stays at full size, and on the result page that follows one of
  // them.
  Page& noCollapse() {
    p.autoCollapse = false;
    return *this;
  }
  // Public so that a chain can end in ".p". The chain returns a reference to a temporary builder,
  // so the page has to be copied out within the same statement, as the return and push_back()
  // calls below do.
  CToneCognAssistPage p;

 private:
  // The counters start at zero for every builder, which makes ids unique within one page but not
  // across pages.
  int m_hot = 0, m_green = 0, m_pictures = 0;
};

const char* const kHoverHint =
    "Fahren Sie mit der Maus über ein rot umrahmtes Wort: Im Erkennungsdialog blinkt dann das Bedienelement, "
    "das es bezeichnet.";

// Pages shared word for word by several lists.
CToneCognAssistPage introPage(int templateId, const char* green) {
  // The second argument is an optional extra paragraph. It is passed to para() as it is, so the
  // caller has to write the leading "!" for it to become a green hint.
  Page pg(templateId, "Einführung");
  pg.para("Dieser Assistent führt Sie Schritt für Schritt durch die Einrichtung der ganzheitlichen Tonerkennung: "
          "Melodie, Begleitung und Bass werden gemeinsam erkannt und als Noten und Akkordsymbole eingetragen.")
      .para(kHoverHint)
      .para("Jede Änderung eines Parameters wird sofort neu berechnet. Starten Sie die Vorschau mit dem "
            "{Abspielknopf}: Der markierte Bereich wird in einer Schleife vorgespielt.")
      .para("Solange der Mauszeiger im Erkennungsdialog ist, klappt dieses Fenster bis auf seine Knöpfe "
            "zusammen.");
  // Null leaves the paragraph out, as in the ordinary list. The single target below belongs to
  // "Abspielknopf"; a hot word in the extra paragraph would get id 2001 and need a second target.
  if (green) pg.para(green);
  return pg.hot({{1, -1}}).p;
}

// The targets follow the words in the text, not their own numbers: time slider 3, sound switch 4,
// eye button 2. The -1 marks controls of the dialog itself instead of those of one voice.
CToneCognAssistPage previewPage(int templateId) {
  return Page(templateId, "Vorschau")
      .para("Mit dem {Zeitschieber} bewegen Sie sich im markierten Bereich, auch während des Vorspiels. Mit "
            "gedrückter Umschalt-Taste wird er feiner.")
      .para("Der {Klangschalter} wählt, ob das Original oder das Ergebnis der Erkennung erklingt. Vergleichen Sie "
            "beides immer wieder.")
      .para("Der {Augenknopf} schaltet die optische Vorschau an oder aus: Die erkannten Töne erscheinen im "
            "Spektrum und als Noten im Notenbildfenster.")
      .hot({{3, -1}, {4, -1}, {2, -1}})
      .p;
}

// The quoted button names are ordinary text; only "erweitert" is a hot word here. Its target is
// the same one that the bass page of the first example piece uses for that word.
CToneCognAssistPage endPage(int templateId) {
  return Page(templateId, "Abschluss")
      .para("Wenn das Ergebnis passt, übernehmen Sie es mit \"OK\" ins Projekt: Die Töne der aktiven Stimmen und "
            "die Akkordsymbole werden eingetragen, die Parameter im Projekt gespeichert.")
      .para("Mit \"Abbrechen - Parameter speichern\" behalten Sie nur die Einstellungen für den nächsten Aufruf.")
      .para("Weitere, seltener gebrauchte Parameter zeigt die Ansicht {erweitert}.")
      .hot({{5, -1}})
      .p;
}

// Nine pages with the templates 600 to 608, in list order. In the targets here and in the example
// lists, the second number is 0 for the melody, 1 for the accompaniment, 2 for the bass and -1 for
// the dialog. A page inserted in the middle means renumbering all pages after it.
std::vector<CToneCognAssistPage> ordinaryPages() {
  std::vector<CToneCognAssistPage> v;
  v.push_back(introPage(600, nullptr));
  v.push_back(previewPage(601));
  v.push_back(Page(602, "Melodie (zunächst grob)")
                  .para("Beginnen Sie mit der Melodie. Wählen Sie auf ihrer Registerkarte eine passende {Vorgabe}, "
                        "zum Beispiel für Gesang oder ein Soloinstrument.")
                  .para("Ziehen Sie dann im {Tonumfang} die Griffe des Bereichs \"Analyse\" so, dass er den "
                        "tiefsten und den höchsten Melodieton umfasst.")
                  .para("Der {Schwellwert} legt fest, wie laut ein Ton sein muss, damit er notiert wird. Eine grobe "
                        "Einstellung genügt zunächst.")
                  .hot({{6, 0}, {9, 0}, {7, 0}})
                  .p);
  // The word "Vorgaben" refers to the dialog's own presets here, hence {6, -1}, whereas the
  // melody's presets on the previous page are {6, 0}. The square brackets around "Verwaltung" have
  // no meaning to the parser and are shown as text.
  v.push_back(Page(603, "Ensemble")
                  .para("Über die {Vorgaben} des Dialogs wählen Sie ein Musikensemble, zum Beispiel Band, Klavier "
                        "oder Chor. Es legt fest, welche Stimmen erkannt werden: Melodie, Begleitungen und Bass.")
                  .para("Die eingestellte Melodie bleibt dabei standardmäßig erhalten. Auf der Registerkarte "
                        "[Verwaltung] fügen Sie Stimmen hinzu, löschen oder ordnen sie um.")
                  .hot({{6, -1}})
                  .p);
  // Five hot words are spread over three paragraphs with a picture in between; the picture takes
  // id 2500 and the last word still gets 2004. The range and the presets have other targets for
  // the bass (10 and 16) than for the melody (9 and 6).
  v.push_back(Page(604, "Bass")
                  .para("Begrenzen Sie auf der Registerkarte des Basses den {Tonumfang} auf seine Lage und regeln "
                        "Sie den {Schwellwert} so, dass leise Nebentöne nicht notiert werden.")
                  .para("Unter {Erlaubte Tonwechsel} markieren Sie die Zählzeiten, an denen der Bass den Ton "
                        "wechseln darf, unter {Erzwungene Wiederanschläge} die, an denen ein gehaltener Ton neu "
                        "angeschlagen wird.")
                  .para("@ImageToneCognAssistBass0.png")
                  .para("Für gängige Spielweisen gibt es {Vorgaben}, etwa Grundton auf 1 und Quinte auf 3.")
                  .hot({{10, 2}, {7, 2}, {14, 2}, {15, 2}, {16, 2}})
                  .p);
  // "Harmoniebereiche" and "Rhythmus" occur twice each, so the pair {12, 1}, {13, 1} is listed
  // twice. The ids 2002 and 2004 thus lead to the same control.
  v.push_back(Page(605, "Begleitung (1)")
                  .para("Die Begleitung wird aus den Akkorden gebildet. Stellen Sie ihren {Tonumfang} und ihren "
                        "{Schwellwert} ein.")
                  .para("Das Feld \"Harmonisierung / Rhythmus\" hat zwei Teile: Die {Harmoniebereiche} im oberen "
                        "Streifen legen fest, wo ein neuer Akkord beginnen darf, der {Rhythmus} darunter, wann die "
                        "Begleitung anschlägt.")
                  .para("Die Grenzen der {Harmoniebereiche} ziehen Sie mit der Maus; ein Rechtsklick in den "
                        "{Rhythmus} zeigt die Spielweisen eines Bereichs.")
                  .para("Fertige Rhythmen finden Sie unter den {Vorgaben} der Begleitung.")
                  .hot({{10, 1}, {7, 1}, {12, 1}, {13, 1}, {12, 1}, {13, 1}, {16, 1}})
                  .p);
  v.push_back(Page(606, "Begleitung (2)")
                  .para("Wählen Sie für die Begleitung ein {Midi-Instrument}: Mit ihm erklingt sie in der Vorschau "
                        "und im Export.")
                  .para("Mit der {Grundlautstärke} gleichen Sie die Begleitung an die Melodie an, damit diese beim "
                        "Vorspielen nicht untergeht.")
                  .hot({{19, 1}, {18, 1}})
                  .p);
  // The option for correcting tones works against the chords, which the accompaniment pages before
  // this one set up.
  v.push_back(Page(607, "Melodie (Feineinstellung)")
                  .para("Zurück zur Melodie: Bei Gesang schiebt die Option {unsaubere Töne verbessern} Töne, die "
                        "nicht zum Akkord passen, auf den benachbarten Halbton.")
                  .para("Der Regler gegen {kurze Töne} unterdrückt Töne, die kürzer sind als die eingestellte "
                        "Dauer.")
                  .para("Unter {Klangart} wählen Sie, ob die Melodie als Midi oder mit ihrem Originalklang (Wave) "
                        "vorgespielt wird.")
                  .hot({{11, 0}, {8, 0}, {17, 0}})
                  .p);
  v.push_back(endPage(608));
  return v;
}

// "Go": G-Dur, 4/4, Melodie über Klavierakkorden und Bass.
std::vector<CToneCognAssistPage> songPages0() {
  std::vector<CToneCognAssistPage> v;
  v.push_back(introPage(620, "!Das Beispielstück: G-Dur, 4/4-Takt, Tempo 120; eine Melodie über halbtaktigen "
                             "Klavierakkorden und einem Bass auf den Zählzeiten 1 und 3."));
  v.push_back(previewPage(621));
  v.push_back(Page(622, "Melodie (1)")
                  .para("Wählen Sie auf der Registerkarte der Melodie eine {Vorgabe} und stellen Sie den "
                        "{Tonumfang} ein.")
                  .para("!Vorgabe: \"Instrument (Solo)\".")
                  .para("!Tonumfang \"Analyse\": fis' bis g'' (die Melodie bewegt sich zwischen diesen Tönen).")
                  .para("@ImageToneCognAssistQs0Mel0.png")
                  .hot({{6, 0}, {9, 0}})
                  .p);
  // The limit for short tones follows from the tempo given in the introduction: at 120 beats a
  // minute a quarter lasts 0.5 s and an eighth 0.25 s, so 0.10 s stays well below the shortest
  // melody note.
  v.push_back(Page(623, "Melodie (2)")
                  .para("Regeln Sie den {Schwellwert}, den Regler gegen {kurze Töne} und die {Grundlautstärke} der "
                        "Melodie.")
                  .para("!Schwellwert: etwa -30 dB; die Klavierakkorde werden dann nicht mehr als Melodie "
                        "notiert.")
                  .para("!Kurze Töne: 0,10 s; die kürzesten Melodietöne dauern eine Achtel (0,25 s).")
                  .para("!Grundlautstärke: 100.")
                  .para("!Achten Sie im Notenbild auf die punktierten Viertel in den Takten 1 und 6.")
                  .hot({{7, 0}, {8, 0}, {18, 0}})
                  .p);
  v.push_back(Page(624, "Ensemble")
                  .para("Wählen Sie über die {Vorgaben} des Dialogs das Ensemble.")
                  .para("!Ensemble: \"Band (Melodie, Begleitung, Bass)\"; die Melodie bleibt erhalten.")
                  .para("!Die zweite Begleitung wird für dieses Stück nicht gebraucht.")
                  .hot({{6, -1}})
                  .p);
  // All four hot words stand in the first paragraph, so the hints can be changed without touching
  // the targets. The two pictures get the ids 2500 and 2501, and the ten hints 3000 to 3009.
  v.push_back(Page(625, "Bass (1)")
                  .para("Legen Sie unter {Erlaubte Tonwechsel} und {Erzwungene Wiederanschläge} fest, wann der Bass "
                        "spielt, und passen Sie {Grundlautstärke} und {Midi-Instrument} an.")
                  .para("!Der Bass spielt in jedem Takt zwei halbe Noten: den Grundton auf 1, die Quinte auf 3.")
                  .para("!Erlaubte Tonwechsel: Zählzeiten 1 und 3.")
                  .para("@ImageToneCognAssistQs0Bass0.png")
                  .para("!Erzwungene Wiederanschläge: Zählzeiten 1 und 3.")
                  .para("@ImageToneCognAssistQs0Bass1.png")
                  .para("!Keine Tonwechsel auf den Zählzeiten 2 und 4.")
                  .para("!Grundlautstärke: 90.")
                  .para("!Midi-Instrument: \"Akustischer Bass\".")
                  .para("!Tiefster Ton: C (Takte 4, 7 und 10).")
                  .para("!Höchster Ton: d (Quinte über G).")
                  .para("!Schluss: ein ganzer Ton G im letzten Takt.")
                  .para("!Prüfen Sie mit dem Klangschalter auf \"Erkennung\", ob alle Basstöne erscheinen.")
                  .hot({{14, 2}, {15, 2}, {18, 2}, {19, 2}})
                  .p);
  // The targets mix voice and dialog: "erweitert" is a switch of the whole dialog and carries -1
  // between two bass controls.
  v.push_back(Page(626, "Bass (2)")
                  .para("Stellen Sie den {Tonumfang} des Basses ein; in der Ansicht {erweitert} finden Sie die "
                        "{Oktavierung} des Notenschlüssels.")
                  .para("!Tonumfang \"Analyse\": C bis d.")
                  .para("!Tonumfang \"Notation\": wie \"Analyse\".")
                  .para("@ImageToneCognAssistQs0Bass2.png")
                  .para("!Oktavierung: keine; der Bass steht im Bassschlüssel.")
                  .para("!Schwellwert des Basses: etwa -35 dB.")
                  .para("!Kurze Basstöne gibt es nicht: Jeder Ton dauert eine halbe Note.")
                  .para("!Sind tiefe Klaviertöne als Bass notiert, erhöhen Sie den Schwellwert.")
                  .para("!Fehlen Basstöne, senken Sie ihn.")
                  .para("!Danach: weiter mit der Begleitung.")
                  .hot({{10, 2}, {5, -1}, {20, 2}})
                  .p);
  // Six targets for three different controls, because each of the three words appears twice in the
  // paragraph, "Vorgaben" included.
  v.push_back(Page(627, "Begleitung (1)")
                  .para("Legen Sie in den {Harmoniebereichen} und im {Rhythmus} fest, wo Akkorde wechseln und wann "
                        "die Begleitung anschlägt; die {Harmoniebereiche} und der {Rhythmus} sind zwei Teile eines "
                        "Felds. Fertige Muster bieten die {Vorgaben}; wählen Sie in den {Vorgaben} das Muster "
                        "\"Halbe\".")
                  .para("!Die Akkorde wechseln taktweise.")
                  .para("!Harmoniebereiche: ein Bereich je Takt.")
                  .para("!Rhythmus: Anschläge auf den Zählzeiten 1 und 3.")
                  .para("!Die Anschläge fallen mit denen des Basses zusammen.")
                                    .hot({{12, 1}, {13, 1}, {12, 1}, {13, 1}, {16, 1}, {16, 1}})
                  .p);
  // The chord list by bars is the basis for the bar numbers on the next page and for the bass
  // page's remark about the low C in bars 4, 7 and 10. Changes to it have to be carried over to
  // both.
  v.push_back(Page(628, "Begleitung (2)")
                  .para("Wählen Sie das {Midi-Instrument} und die {Grundlautstärke} der Begleitung.")
                  .para("!Midi-Instrument: \"Akustischer Flügel\".")
                  .para("!Grundlautstärke: 70.")
                  .para("!Die Akkorde des Stücks:")
                  .para("!Takte 1-4: G, D, e, C.")
                  .para("!Takte 5-8: G, D, C, D.")
                  .para("!Takte 9-12: e, C, G, D.")
                  .para("!Schluss: G.")
                  .para("!Jeder Akkord ist ein Dreiklang in Grundstellung.")
                  .para("!Erscheint ein Akkord falsch, prüfen Sie den Tonumfang der Begleitung.")
                  .para("!Der Tonumfang \"Analyse\" reicht von c bis h'.")
                  .para("!Die Akkordsymbole erscheinen über dem Notenbild.")
                  .para("!Vergleichen Sie mit dem Klangschalter Original und Erkennung.")
                  .para("!Die zweite Begleitung bleibt inaktiv.")
                  .hot({{19, 1}, {18, 1}})
                  .p);
  // A page without hot words leaves out hot(), so its target list stays empty. The bar numbers are
  // the previous page's chords sorted by chord: D-Dur in 2, 6, 8 and 12, for example, comes from
  // the rows "G, D, e, C", "G, D, C, D" and "e, C, G, D".
  v.push_back(Page(629, "Begleitung (3)")
                  .noCollapse()
                  .para("Vergleichen Sie das Ergebnis der Begleitung mit dem Bild. Dieses Fenster bleibt dabei in "
                        "voller Größe stehen.")
                  .para("@ImageToneCognAssistQs0Acc0.png")
                  .para("!Oben: die Harmoniebereiche, ein Bereich je Takt.")
                  .para("!Unten: der Rhythmus mit zwei Anschlägen je Takt.")
                  .para("!Im Notenbild: zwei halbe Akkorde je Takt.")
                  .para("!Die Akkordsymbole stehen auf Zählzeit 1.")
                  .para("!Takt 3 und 9: e-Moll.")
                  .para("!Takt 4, 7 und 10: C-Dur.")
                  .para("!Takt 2, 6, 8 und 12: D-Dur.")
                  .para("!Die übrigen Takte: G-Dur.")
                  .para("!Fehlt ein Akkordwechsel, verkleinern Sie die Harmoniebereiche.")
                  .para("!Danach: die Feineinstellung der Melodie.")
                  .p);
  v.push_back(Page(630, "Melodie (3)")
                  .para("Zum Schluss wählen Sie die {Klangart} der Melodie.")
                  .para("!Klangart: Midi; der Originalklang der Melodie ist ein einfacher Synthesizer.")
                  .hot({{17, 0}})
                  .p);
  v.push_back(endPage(631));
  return v;
}

// "Epitaphs": d-Moll, 3/4, langsame Melodie über Flächenakkorden und Bass.
std::vector<CToneCognAssistPage> songPages1() {
  std::vector<CToneCognAssistPage> v;
  v.push_back(introPage(640, "!Das Beispielstück: d-Moll, 3/4-Takt, Tempo 80; eine langsame Melodie über "
                             "gehaltenen Flächenakkorden und einem Bass, der je Takt einen Ton spielt."));
  v.push_back(previewPage(641));
  v.push_back(Page(642, "Melodie (zunächst grob)")
                  .para("Wählen Sie eine {Vorgabe} für die Melodie, stellen Sie ihren {Tonumfang} und ihren "
                        "{Schwellwert} ein.")
                  .para("!Vorgabe: \"Instrument (Solo)\".")
                  .para("!Tonumfang \"Analyse\": g' bis a''.")
                  .para("!Schwellwert: etwa -30 dB.")
                  .hot({{6, 0}, {9, 0}, {7, 0}})
                  .p);
  v.push_back(Page(643, "Ensemble")
                  .para("Wählen Sie über die {Vorgaben} des Dialogs das Ensemble.")
                  .para("!Ensemble: \"Band (Melodie, Begleitung, Bass)\".")
                  .para("!Die Begleitung besteht aus gehaltenen Dreiklängen, je Takt einer.")
                  .hot({{6, -1}})
                  .p);
  // The six targets follow the first paragraph word by word, with the volume (18) third, ahead of
  // the two beat fields (14 and 15).
  v.push_back(Page(644, "Bass")
                  .para("Stellen Sie {Tonumfang}, {Schwellwert} und {Grundlautstärke} des Basses ein und legen "
                        "Sie unter {Erlaubte Tonwechsel} und {Erzwungene Wiederanschläge} fest, wann er spielt. "
                        "Passende Muster bieten die {Vorgaben}.")
                  .para("!Tonumfang \"Analyse\": F, bis D.")
                  .para("!Der Bass spielt je Takt einen Ton auf Zählzeit 1.")
                  .para("!Erlaubte Tonwechsel: nur Zählzeit 1.")
                  .para("@ImageToneCognAssistQs1Bass0.png")
                  .para("!Erzwungene Wiederanschläge: Zählzeit 1.")
                  .para("!Grundlautstärke: 90.")
                  .para("!Schwellwert: etwa -35 dB.")
                  .hot({{10, 2}, {7, 2}, {18, 2}, {14, 2}, {15, 2}, {16, 2}})
                  .p);
  v.push_back(Page(645, "Begleitung (1)")
                  .para("Legen Sie {Harmoniebereiche} und {Rhythmus} fest: Die {Harmoniebereiche} bestimmen, wo "
                        "Akkorde wechseln, der {Rhythmus}, wann die Begleitung anschlägt. Fertige Muster bieten die "
                        "{Vorgaben}.")
                  .para("!Harmoniebereiche: ein Bereich je Takt.")
                  .para("!Rhythmus: ein Anschlag auf Zählzeit 1, gehalten über den ganzen Takt.")
                  .hot({{12, 1}, {13, 1}, {12, 1}, {13, 1}, {16, 1}})
                  .p);
  // Has no hot words, so there is no hot() call. The chords by bars given here are taken up again
  // on the next page.
  v.push_back(Page(646, "Begleitung (2)")
                  .noCollapse()
                  .para("Vergleichen Sie die Einstellung der Begleitung mit dem Bild. Dieses Fenster bleibt dabei "
                        "in voller Größe stehen.")
                  .para("@ImageToneCognAssistQs1Acc0.png")
                  .para("!Oben: die Harmoniebereiche, je Takt einer.")
                  .para("!Unten: der Rhythmus, ein Anschlag je Takt.")
                  .para("!Die Akkorde des Stücks:")
                  .para("!Takte 1-4: d, g, A, d.")
                  .para("!Takte 5-8: B, g, A, A.")
                  .para("!Takte 9-12: d, F, g, A.")
                  .para("!Schluss: d.")
                  .para("!Die Akkorde klingen weich ein: Senken Sie notfalls den Schwellwert der Begleitung.")
                  .para("!Fehlt ein Akkordwechsel, prüfen Sie die Harmoniebereiche.")
                  .para("!Im Notenbild: punktierte halbe Akkorde.")
                  .para("!Die Akkordsymbole stehen auf Zählzeit 1.")
                  .para("!A-Dur enthält das cis der harmonischen Molltonleiter.")
                  .para("!Die Begleitung spielt keine Rhythmusfiguren.")
                  .p);
  // The bars named per chord have to match the list on the page before: its second row "B, g, A,
  // A" covers bars 5 to 8 and yields B-Dur in 5, g-Moll in 6 and A-Dur in 7 and 8.
  v.push_back(Page(647, "Begleitung (3)")
                  .noCollapse()
                  .para("Zum Vergleich das Ergebnis der Begleitung im Notenbild:")
                  .para("@ImageToneCognAssistQs1Acc1.png")
                  .para("!Midi-Instrument: \"Streicher\".")
                  .para("!Grundlautstärke: 60.")
                  .para("!Je Takt ein gehaltener Dreiklang.")
                  .para("!Die Takte 7 und 8 wiederholen A-Dur.")
                  .para("!Takt 5: B-Dur.")
                  .para("!Takt 10: F-Dur.")
                  .para("!Die Takte 2, 6 und 11: g-Moll.")
                  .para("!Die Takte 1, 4 und 9: d-Moll.")
                  .para("!Klingt die Begleitung zu laut, senken Sie die Grundlautstärke.")
                  .para("!Klingt sie zu dünn, senken Sie den Schwellwert.")
                  .para("!Die Melodie bleibt dabei unverändert.")
                  .para("!Danach: die Feineinstellung der Melodie.")
                  .p);
  // At tempo 80 a quarter lasts 60 / 80 = 0.75 s and an eighth 0.375 s, so the limit of 0.15 s
  // does not reach the shortest melody note.
  v.push_back(Page(648, "Melodie (Feineinstellung)")
                  .para("Der Regler gegen {kurze Töne} und die {Klangart} runden die Melodie ab.")
                  .para("!Kurze Töne: 0,15 s; die kürzeste Melodienote ist eine Achtel (0,375 s).")
                  .para("!Klangart: Midi.")
                  .hot({{8, 0}, {17, 0}})
                  .p);
  v.push_back(endPage(649));
  return v;
}

// The local static is built on the first call, for all variants at once, and initialised only once
// even with several threads. Nothing changes the map afterwards, so pointers to its pages stay
// valid until the program's statics are destroyed. A new variant needs an entry here and a base
// number in toneCognAssistTemplate().
const std::map<int, std::vector<CToneCognAssistPage>>& allPages() {
  static const std::map<int, std::vector<CToneCognAssistPage>> pages = {
      {-1, ordinaryPages()}, {0, songPages0()}, {1, songPages1()}};
  return pages;
}

}  // namespace

// An unknown variant counts as having no steps instead of being an error. The known ones give 9
// for -1, 12 for 0 and 10 for 1.
int toneCognAssistStepCount(int variant) {
  const auto it = allPages().find(variant);
  return it == allPages().end() ? 0 : static_cast<int>(it->second.size());
}

// Returns null for an unknown variant or a step outside 0 to count - 1; the variant is tested
// first because the step check reads the found entry. For variant 1, step 9 is the closing page
// and step 10 gives null. The page remains owned by the static map, so callers must not delete it.
const CToneCognAssistPage* toneCognAssistPage(int variant, int step) {
  const auto it = allPages().find(variant);
  if (it == allPages().end() || step < 0 || step >= static_cast<int>(it->second.size())) return nullptr;
  return &it->second[static_cast<size_t>(step)];
}

// Calculates the number without looking at the pages, for example variant 0, step 5: 620 + 5 =
// 625, the page "Bass (1)". It checks neither argument, so a result names an existing page only if
// toneCognAssistPage() finds one for the same pair. The bases lie 20 apart, which limits the first
// two lists to 20 pages each before numbers overlap.
int toneCognAssistTemplate(int variant, int step) {
  return (variant == -1 ? 600 : variant == 0 ? 620 : 640) + step;
}
