#include "components/ErrorBox.h"

AnsiString ErrorBoxText(const AnsiString& message) {
    // std::string compares bytes as unsigned, as the byte order requires.
    if (!message.empty() && LastCharacter(message) > AnsiString(".")) {
        return message + ".";
    }
    return message;
}
