/*
 * Drives the editor form's colour fields with simulated keys and text changes, then checks that
 * the decimals, the code, the swatch and the copy caption agree. Two paths are followed: a change
 * in a decimal field refreshes the other displays at once, while text in the code field is applied
 * on a key release. The form is built anew around each test function and data row, so cases share
 * no state. Tests with a `_data` partner run once per row of its table.
 */
#include <QSignalSpy>

#include "components/qt/ControlPeer.h"
#include "EditorFixture.h"
#include "components/qt/Cp932Validator.h"

class RefreshTest final : public EditorFixture {
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and every data row, so each row starts from an
    // empty code and zero decimals.
    void init() { StartForm(); }
    void cleanup() { StopForm(); }

    // The caret goes to the end, so the key turns "30" into "300". Only the low byte is kept: 300
    // - 256 = 44, which is 2C in the code. Red is the low byte of a TColor, hence TColor{44}.
    void typedDecimalWrapsAndEveryDisplayFollows() {
        ApplyCode("#1E0000");  // red 30
        QCOMPARE(Form1->Edit1->Text(), AnsiString("30"));
        QTest::mouseClick(LineEdit(Form1->Edit1), Qt::LeftButton);
        LineEdit(Form1->Edit1)->end(false);
        QTest::keyClick(LineEdit(Form1->Edit1), Qt::Key_0);  // 300
        QCOMPARE(Form1->Edit1->Text(), AnsiString("44"));
        QCOMPARE(Form1->Edit8->Color(), TColor{44});
        QCOMPARE(Form1->Edit6->Text(), AnsiString("#2C0000"));
        QCOMPARE(Form1->Copy1->Caption(), Ansi("コピー　【#2C0000】"));
    }

    void decimalFieldsKeepOnlyCanonicalText_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("emptied") << "" << "0";
        QTest::newRow("leading zero") << "07" << "7";
        QTest::newRow("sign") << "+9" << "9";
        QTest::newRow("negative wraps") << "-1" << "255";
        QTest::newRow("trailing letters") << "12ab" << "12";
        QTest::newRow("leading spaces") << "  5" << "5";
        QTest::newRow("letters only") << "abc" << "0";
        // 255 results whether the digits are taken modulo 256 (10^20 is a multiple of 256, so one
        // less leaves 255) or held at the largest signed integer, whose low byte is FF.
        QTest::newRow("long digits wrap") << "99999999999999999999" << "255";
    }

    void decimalFieldsKeepOnlyCanonicalText() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        // Red 40 and blue 60 are non-zero and differ, so an edit of green that disturbed a
        // neighbour would show below.
        ApplyCode("#405060");
        // Set as a whole, as a paste or a select-and-type would.
        LineEdit(Form1->Edit2)->setText(typed);
        QCOMPARE(LineEdit(Form1->Edit2)->text(), shown);
        QCOMPARE(GreenOf(Form1->Edit8->Color()), shown.toInt());
        QCOMPARE(RedOf(Form1->Edit8->Color()), 0x40);
        QCOMPARE(BlueOf(Form1->Edit8->Color()), 0x60);
    }

    void deletingAFieldsTextShowsZeroAtOnce() {
        ApplyCode("#405060");
        QTest::mouseClick(LineEdit(Form1->Edit2), Qt::LeftButton);
        LineEdit(Form1->Edit2)->selectAll();
        // The field is empty only inside this key event: the change handler has already written
        // "0" back when keyClick returns, with no event loop run.
        QTest::keyClick(LineEdit(Form1->Edit2), Qt::Key_Backspace);
        QCOMPARE(Form1->Edit2->Text(), AnsiString("0"));
        QCOMPARE(Form1->Edit6->Text(), AnsiString("#400060"));
    }

    void aCodeAppliesOnTheKeyReleaseOfItsSeventhCharacter() {
        QLineEdit* edit = LineEdit(Form1->Edit6);
        // keyClicks sends a press and a release per character, so six releases have passed without
        // applying anything. The seventh completes A0, B0, C0, which a TColor holds in reverse as
        // 0x00C0B0A0.
        QTest::keyClicks(edit, "#a0b0c");
        QCOMPARE(Form1->Edit8->Color(), clWhite);  // six characters change nothing
        QCOMPARE(Form1->Edit6->Text(), AnsiString("#a0b0c"));
        QTest::keyClick(edit, Qt::Key_0);
        QCOMPARE(Form1->Edit8->Color(), TColor{0x00C0B0A0});
        QCOMPARE(Form1->Edit6->Text(), AnsiString("#A0B0C0"));
        QCOMPARE(Form1->Edit1->Text(), AnsiString("160"));
        QCOMPARE(Form1->Edit2->Text(), AnsiString("176"));
        QCOMPARE(Form1->Edit3->Text(), AnsiString("192"));
    }

    // The first byte is skipped unchecked, then bytes 2-3, 4-5 and 6-7 give red, green and blue. A
    // pair that does not start with a hex digit counts as 0: in "#12 456" green is " 4", so the
    // result is 12, 00, 56. Characters of two bytes in code page 932 shift what follows.
    void codeFieldReadsItsPairsByTheirBytes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("canonical");
        QTest::newRow("no hash") << "x123456" << "#123456";
        QTest::newRow("space in green") << "#12 456" << "#120056";
        QTest::newRow("longer than seven") << "#1234567890" << "#123456";
        QTest::newRow("letter past F") << "#G1FF00" << "#00FF00";
        QTest::newRow("one digit then end") << "#ABCDE" << "#ABCDE";  // six bytes: nothing applies
        QTest::newRow("double-byte in red") << "#あ3456" << "#003456";
        QTest::newRow("full-width digits") << "#１２3456" << "#000034";  // bytes 4-5 are the second lead byte and "Q"
    }

    void codeFieldReadsItsPairsByTheirBytes() {
        QFETCH(QString, text);
        QFETCH(QString, canonical);
        LineEdit(Form1->Edit6)->setText(text);
        // setText sends no key event, so the release is what applies the code. End is used because
        // it types nothing.
        QTest::keyRelease(LineEdit(Form1->Edit6), Qt::Key_End);
        QCOMPARE(LineEdit(Form1->Edit6)->text(), canonical);
    }

    void applyingWhiteOverBlackPassesTheIntermediateColoursUnseen() {
        QSignalSpy codes(LineEdit(Form1->Edit6), &QLineEdit::textChanged);
        int changes = 0;
        // The form's own handler is copied before it is replaced, so the wrappers can count a
        // change and still let the refresh run.
        const TNotifyEvent change = Form1->Edit1->OnChange;
        for (TEdit* field : {Form1->Edit1, Form1->Edit2, Form1->Edit3}) {
            field->OnChange = [&changes, change](TObject* sender) {
                ++changes;
                change(sender);
            };
        }
        Form1->Edit6->SetText("#FFFFFF");
        // Drops the signal raised by SetText itself, leaving only the codes written while the key
        // release is handled.
        codes.clear();
        QTest::keyRelease(LineEdit(Form1->Edit6), Qt::Key_End);

        QStringList written;
        for (const auto& args : codes) written << args.at(0).toString();
        // The decimals start at 0 and are set one after another, each refreshing the code field
        // before the next: FF,0,0, then FF,FF,0, then FF,FF,FF. The code must therefore be read in
        // full before the first decimal is written, since that write overwrites the field.
        QCOMPARE(written, QStringList({"#FF0000", "#FFFF00", "#FFFFFF"}));
        QCOMPARE(changes, 3);  // one nested change per field; the inner refreshes raise nothing
        QCOMPARE(Form1->Edit8->Color(), clWhite);
        for (TEdit* field : {Form1->Edit1, Form1->Edit2, Form1->Edit3}) {
            QCOMPARE(field->Text(), AnsiString("255"));
        }
        QCOMPARE(Form1->Copy1->Caption(), Ansi("コピー　【#FFFFFF】"));
    }

    void anyKeyReleaseReappliesALowerCaseCode() {
        ApplyCode("#A0B0C0");
        Form1->Edit6->SetText("#a0b0c0");
        QTest::keyRelease(LineEdit(Form1->Edit6), Qt::Key_Left);
        QCOMPARE(Form1->Edit6->Text(), AnsiString("#A0B0C0"));
        QTest::keyRelease(LineEdit(Form1->Edit6), Qt::Key_Shift);
        QCOMPARE(Form1->Edit8->Color(), TColor{0x00C0B0A0});
    }

    void settersGuardUnchangedValues() {
        int changes = 0;
        // This handler replaces the refresh, so the count reflects the setter alone.
        Form1->Edit1->OnChange = [&changes](TObject*) { ++changes; };
        Form1->Edit1->SetText("0");
        QCOMPARE(changes, 0);
        Form1->Edit1->SetText("1");
        QCOMPARE(changes, 1);  // inside the setter

        // Paints still pending from the start of the form must finish before counting begins. The
        // second wait gives an unwanted repaint time to arrive.
        QTest::qWait(20);
        PaintCounter paints(QtWidget(Form1->Edit8));
        Form1->Edit8->SetColor(Form1->Edit8->Color());
        QTest::qWait(20);
        QCOMPARE(paints.Count(), 0);
    }

    void editFieldsHoldWhatAnAnsiFieldCan_data() {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("held");
        QTest::newRow("line break ends the text") << "#112233\n#445566" << "#112233";
        QTest::newRow("carriage return") << "#112233\r\n" << "#112233";
        // The length of 8 is passed because the text would otherwise end at its NUL. The literal
        // is split after \0 so that the following digits are not read as part of the octal escape.
        QTest::newRow("NUL ends the text") << QString::fromUtf16(u"#11\0""2233", 8) << "#11";
        QTest::newRow("tab kept") << "\t#112233" << "\t#112233";
        // The emoji is two UTF-16 units but becomes a single "?".
        QTest::newRow("emoji") << QString::fromUtf8("#😀2233") << "#?2233";
        QTest::newRow("accented") << QString::fromUtf8("é#112233") << "?#112233";
        QTest::newRow("replacement char") << QString::fromUtf8("\xEF\xBF\xBD" "1") << "?1";
        QTest::newRow("japanese kept") << QString::fromUtf8("色#112233") << QString::fromUtf8("色#112233");
    }

    void editFieldsHoldWhatAnAnsiFieldCan() {
        QFETCH(QString, pasted);
        QFETCH(QString, held);
        // Checks the conversion by itself first, then the same text inserted at the caret of the
        // empty code field, where the widget must arrive at the same result.
        QCOMPARE(EditFieldText(pasted), held);
        LineEdit(Form1->Edit6)->insert(pasted);
        QCOMPARE(LineEdit(Form1->Edit6)->text(), held);
    }
};

// A Q_OBJECT class defined in a .cpp needs its generated moc code included after the class, under
// this file's own name.
KULVET_TEST_MAIN(RefreshTest)
#include "RefreshTest.moc"
