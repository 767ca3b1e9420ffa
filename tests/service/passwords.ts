// Passwords are kept only as salted scrypt hashes, also in the state file.
import { randomBytes, scryptSync, timingSafeEqual } from "node:crypto";

export interface HasPassword {
  /** "scrypt:<salt>:<hash>", both base64. */
  passwordHash: string;
}

export function hashPassword(password: string): string {
  const salt = randomBytes(16);
  return `scrypt:${salt.toString("base64")}:${scryptSync(password, salt, 32).toString("base64")}`;
}

export function passwordMatches(user: HasPassword, password: unknown): boolean {
  if (typeof password !== "string") return false;
  const [kind, salt, hash] = user.passwordHash.split(":");
  if (kind !== "scrypt" || !salt || !hash) return false;
  const expected = Buffer.from(hash, "base64");
  const given = scryptSync(password, Buffer.from(salt, "base64"), expected.length);
  return timingSafeEqual(given, expected);
}

