// The writer's switch for spelling as they type, shown in the Document settings.
import type { JSX } from "react";
import { setCheckAsYouType, useSpellingPreferences } from "./preferences";

export const CHECK_SPELLING_TEXT = "Check spelling as you type";

export function SpellingCheckbox(): JSX.Element {
  const { checkAsYouType } = useSpellingPreferences();
  return (
    <>
      <input
        type="checkbox"
        id="checkSpelling"
        name="checkSpelling"
        checked={checkAsYouType}
        onChange={(event) => void setCheckAsYouType(event.target.checked)}
      />
      <label htmlFor="checkSpelling">{CHECK_SPELLING_TEXT}</label>
    </>
  );
}
