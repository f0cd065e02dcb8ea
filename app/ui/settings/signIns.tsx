// The account sign-ins the provider panels drive. The window's own sign-ins
// by default; tests hand in sign-ins made on their platform and fake servers.
import { createContext, useContext, type ReactNode } from "react";

import { AnthropicOAuth, OpenAIAccountAuth, OpenRouterOAuth } from "../../providers";

export interface ProviderSignIns {
  anthropic: {
    beginAuthorization(): Promise<void>;
    completeAuthorization(pasted: string): Promise<void>;
    signOut(): Promise<void>;
    statusDescription(): Promise<string>;
  };
  openai: { statusDescription(): Promise<string> };
  openRouter: { beginAuthorization(): Promise<void> };
}

const windowSignIns: ProviderSignIns = { anthropic: AnthropicOAuth, openai: OpenAIAccountAuth, openRouter: OpenRouterOAuth };

const SignInsContext = createContext<ProviderSignIns>(windowSignIns);

export function ProviderSignInsProvider({ signIns, children }: { signIns: ProviderSignIns; children?: ReactNode }) {
  return <SignInsContext.Provider value={signIns}>{children}</SignInsContext.Provider>;
}

export function useProviderSignIns(): ProviderSignIns {
  return useContext(SignInsContext);
}
