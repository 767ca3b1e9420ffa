// Stand-ins for the sign-in view and the library screen until those screens
// are built; each says so on the page.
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

export function ProfileView(): JSX.Element {
  return <ComingLater id="profilePlaceholder" name="Library" />;
}
