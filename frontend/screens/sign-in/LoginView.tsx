// The door of the application: sign in, register, work offline, or erase a
// user from this device.
import {
  IconBrandGoogle,
  IconCircleCheck,
  IconCircleX,
  IconEye,
  IconEyeOff,
  IconLogin,
  IconUserPlus,
} from "@tabler/icons-react";
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { supportEmail } from "../../build-settings";
import { listen } from "../../host/event";
import { TextureImages } from "../../records/texture-images";
import { eraseUserData, listStoredUsers, type StoredUser } from "../../storage/device-users";
import { useSettings } from "../settings-context";
import {
  failureMessage,
  findStoredUser,
  initialOf,
  logSignInFailure,
  openBrowserSignIn,
  newAccountPageUrl,
  openNewAccountPage,
  registeredText,
  postAccountRequest,
  tokenOfDeepLink,
} from "./account";
import { completeSignIn, openOfflineSession } from "./sign-in";
import "./sign-in.css";

const DEEP_LINK_EVENT = "deep-link://new-url";

// Read once when the view mounts: the logo follows the theme it opened in.
function themeIsLight(): boolean {
  const root = document.documentElement;
  const value = root.style.getPropertyValue("--white") || getComputedStyle(root).getPropertyValue("--white");
  return value.trim().toUpperCase() === "#FFF";
}

function eraseWarning(name: string): string {
  return (
    `Removing ${name} from this device will delete ALL of their work from the current account on this device. ` +
    "Only work exported outside the application or stored in the cloud will survive. " +
    `Questions? Write to ${supportEmail()}.`
  );
}

export function LoginView() {
  const { updateS, updateGS } = useSettings();
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [flash, setFlash] = useState("");
  // The account is made; the writer finishes it in a browser.
  const [registered, setRegistered] = useState<{ text: string; address: string } | null>(null);
  const [storedUsers, setStoredUsers] = useState<StoredUser[]>([]);
  const [lightLogo] = useState(themeIsLight);
  const [eraseDialogShown, setEraseDialogShown] = useState(false);
  // Boxed, so that every token handed over starts a completion of its own.
  const [pendingToken, setPendingToken] = useState<{ token: string } | null>(null);
  const [passwordHidden, setPasswordHidden] = useState(true);

  // Refreshes may overlap (closing the dialog, then erasing): only the
  // latest one may set the list, or an older one could bring back a user
  // who has just been erased.
  const refreshes = useRef(0);
  const refreshStoredUsers = useCallback(async () => {
    const mine = ++refreshes.current;
    const users = await listStoredUsers();
    if (mine === refreshes.current) setStoredUsers(users);
  }, []);

  useEffect(() => {
    void refreshStoredUsers();
    let unlisten: (() => Promise<void>) | null = null;
    let gone = false;
    listen<unknown>(DEEP_LINK_EVENT, (event) => {
      const token = tokenOfDeepLink(event.payload);
      if (token) setPendingToken({ token });
    })
      .then((stop) => {
        if (gone) void stop().catch(() => {});
        else unlisten = stop;
      })
      .catch((error: unknown) => {
        logSignInFailure("Listening for sign-in links", error);
        if (!gone) setFlash("Error authenticating");
      });
    return () => {
      gone = true;
      if (unlisten) void unlisten().catch(() => {});
    };
  }, [refreshStoredUsers]);

  useEffect(() => {
    if (!pendingToken) return;
    completeSignIn(pendingToken.token, { updateS, updateGS }).catch((error: unknown) => {
      logSignInFailure("Sign-in", error);
      setFlash(failureMessage(error));
    });
    // Only a new token starts a completion; the updaters may change identity
    // with every render of the root.
  }, [pendingToken]);

  const matchingUser = findStoredUser(storedUsers, email);

  async function registerAccount() {
    try {
      await postAccountRequest("register", { email, password });
      setFlash("");
      const opened = await openNewAccountPage(email);
      setRegistered({ text: registeredText(opened), address: opened ? "" : newAccountPageUrl(email) });
    } catch (error) {
      logSignInFailure("Registration", error);
      setFlash(failureMessage(error));
    }
  }

  async function signIn() {
    try {
      const answer = (await postAccountRequest("login", { email, password })) as { token?: unknown } | null;
      const token = answer && typeof answer.token === "string" ? answer.token : "";
      if (token) setPendingToken({ token });
      setFlash("");
    } catch (error) {
      logSignInFailure("Sign-in", error);
      setFlash(failureMessage(error));
    }
  }

  async function useOffline() {
    if (email === "") {
      setFlash("Must enter email for account to sign in offline.");
      return;
    }
    const user = findStoredUser(storedUsers, email);
    if (!user) {
      setFlash(
        `User with email ${email} not found on this device. You must sign in if using this device for the first time`,
      );
      return;
    }
    try {
      await openOfflineSession(user.id, { updateS, updateGS });
    } catch (error) {
      logSignInFailure("Offline sign-in", error);
      setFlash(failureMessage(error));
    }
  }

  function toggleEraseDialog() {
    setEraseDialogShown(!eraseDialogShown);
    if (eraseDialogShown) void refreshStoredUsers();
  }

  async function eraseStoredUser() {
    const user = findStoredUser(storedUsers, email);
    if (!user) {
      toggleEraseDialog();
      setFlash("Error attempting to delete account");
      return;
    }
    try {
      await eraseUserData(user.id);
    } catch (error) {
      logSignInFailure("Erasing the user", error);
    }
    toggleEraseDialog();
  }

  function signInOnEnter(event: KeyboardEvent<HTMLInputElement>) {
    if (event.key !== "Enter") return;
    event.preventDefault();
    void signIn();
  }

  if (eraseDialogShown) {
    const name = matchingUser?.name ?? "";
    return (
      <div className="wrapper simple-scroll sign-in">
        <div id="deletion-modal">
          <h3>Erase All Data for {name}?</h3>
          <p id="flash-message">
            <b>Warning: </b>
            {eraseWarning(name)}
          </p>
          <button type="button" onClick={toggleEraseDialog}>
            <IconCircleX size={20} /> Cancel
          </button>
          <button type="button" onClick={() => void eraseStoredUser()}>
            <IconCircleCheck size={20} /> Erase Data
          </button>
        </div>
      </div>
    );
  }

  return (
    <div className="wrapper simple-scroll sign-in">
      <form id="login-modal" onSubmit={(event) => event.preventDefault()} autoComplete="off">
        <img id="login-logo" alt="Logo" src={lightLogo ? TextureImages.logoWhite : TextureImages.logoDark} />
        {flash !== "" && <p id="flash-message">{flash}</p>}
        {registered !== null && flash === "" && (
          <p id="register-message" role="status">
            {registered.text}
            {registered.address !== "" && <span className="address">{registered.address}</span>}
          </p>
        )}
        <label htmlFor="email">Email</label>
        <input
          id="email"
          type="email"
          autoComplete="off"
          value={email}
          onChange={(event) => setEmail(event.target.value)}
          onKeyDown={signInOnEnter}
        />
        <label htmlFor="password">Password</label>
        <div className="input-container">
          <input
            id="password"
            type={passwordHidden ? "password" : "text"}
            autoComplete="off"
            value={password}
            onChange={(event) => setPassword(event.target.value)}
            onKeyDown={signInOnEnter}
          />
          <div
            className="hidePassword"
            role="button"
            aria-label={passwordHidden ? "Show password" : "Hide password"}
            onClick={() => setPasswordHidden((hidden) => !hidden)}
          >
            {passwordHidden ? <IconEyeOff size={20} /> : <IconEye size={20} />}
          </div>
        </div>
        <button type="button" onClick={() => void registerAccount()}>
          <IconUserPlus size={20} /> Register
        </button>
        <button type="button" onClick={() => void signIn()}>
          <IconLogin size={20} /> Sign In
        </button>
        <div id="google-btn" role="button" onClick={openBrowserSignIn}>
          <IconBrandGoogle size={20} />
          <span>Sign in with Google</span>
        </div>
        <a href="#" onClick={(event) => event.preventDefault()}>
          Forgot password?
        </a>
        <a
          href="#"
          onClick={(event) => {
            event.preventDefault();
            void useOffline();
          }}
        >
          Use offline
        </a>
        {matchingUser && (
          <a
            href="#"
            onClick={(event) => {
              event.preventDefault();
              toggleEraseDialog();
            }}
          >
            Erase {matchingUser.name} from this device?
          </a>
        )}
      </form>
      <div className="userBubbleWrapper">
        {storedUsers.map((user) => (
          <div className="userBubble" key={user.id} onClick={() => setEmail(user.email)}>
            <h3>{initialOf(user.name)}</h3>
          </div>
        ))}
      </div>
    </div>
  );
}
