#include "EditorFixture.h"
class CommandsTest final : public EditorFixture {
    Q_OBJECT
};
KULVET_TEST_MAIN(CommandsTest)
#include "CommandsTest.moc"
