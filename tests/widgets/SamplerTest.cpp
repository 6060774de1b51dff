#include "EditorFixture.h"
class SamplerTest final : public EditorFixture {
    Q_OBJECT
};
KULVET_TEST_MAIN(SamplerTest)
#include "SamplerTest.moc"
