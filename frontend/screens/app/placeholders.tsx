// Stand-in for the sign-in view until that screen is built; it says so on the page.
import type { JSX } from "react";

function ComingLater({ id, name }: { id: string; name: string }): JSX.Element {
  return (
    <div id={id} className="placeholder-view">
      <h5>{name}</h5>
      <p>This screen comes in a later version.</p>
    </div>
  );
}

export function LoginView(): JSX.Element {
  return <ComingLater id="loginPlaceholder" name="Sign in" />;
}
